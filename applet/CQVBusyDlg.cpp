/*
 * Fills a busy window with text from the string resources: a default at construction, later one
 * per id.
 */
#include "applet/CQVBusyDlg.h"

#include "applet/SlatewiseIds.h"
#include "platform/resources/ResourceLibrary.h"

CQVBusyDlg::CQVBusyDlg()
    : BusyDialog(slatewise::kBusyTemplate, slatewise::kBusyText,
                 zoq::platform::resourceString(slatewise::kBusyDefault)) {}

void CQVBusyDlg::setMessage(unsigned id) {
    setText(zoq::platform::resourceString(id));
}
