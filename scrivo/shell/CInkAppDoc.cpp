/*
 * Holds the program's data as numbered lists and answers the views' questions about pages and
 * items from whichever list the UI model says is active. Changes to the pads come in through a pad
 * mirror, which is either the pad list itself or an adapter around it, and each one refreshes all
 * views. Ink moves are reduced to one request of pad, page, first scribble, count and target page,
 * and handed to the mover together with that mirror. A device upload is requested through the
 * Glyphon interfaces, followed through the transfer status, and ends with the mirror being updated
 * from the archive. The lists refer to one another and the mirror refers to the pad list, so
 * replacing and destroying them has a fixed order.
 */
#include "scrivo/shell/CInkAppDoc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProgressDialog>
#include <QThread>
#include <array>

#include "device/glyphon/GlyphonLoader.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/pad/PadLayout.h"
#include "lumcore/pad/PadPage.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/DataModelType.h"
#include "scrivo/shell/PadListMirror.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/shell/UIModelListSource.h"
#include "scrivo/shell/UploadFeedback.h"
#include "scrivo/uimodel/UIModel.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkAppDoc, zoq::platform::ui::Document)

namespace {

constexpr unsigned kBackgroundBitmap = 286;
constexpr unsigned kReadFailedMessage = 2552;
constexpr unsigned kBadInkMessage = 2553;
constexpr unsigned kPadMoveFailed = 2567;
constexpr unsigned kAppTitleString = 57344;
constexpr unsigned kNothingToUploadMessage = 2644;
constexpr unsigned kUploadProgressText = 2645;
// An upload that shows no progress for this long is left to arrive on its own.
constexpr int kUploadStallMs = 60000;
// Used twice in each round, as the limit for handling events and as the sleep after it, so a round
// normally takes between 200 and 400 ms.
constexpr int kUploadPollMs = 200;

// Shows the arriving upload until the transfer status says it has ended, it
// stalls, or the user hides the window (the upload goes on).
void ShowUploadProgress(KxDataXfrStatus status) {
    QProgressDialog progress(
        QString::fromStdString(zoq::platform::resourceString(kUploadProgressText)),
        QStringLiteral("Hide"), 0, 100,
        ui::App::instance() != nullptr ? ui::App::instance()->mainWindow() : nullptr);
    progress.setWindowTitle(QString::fromStdString(zoq::platform::resourceString(kAppTitleString)));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Measures the time since bytes last arrived, not the whole upload: a slow upload may run far
    // longer than kUploadStallMs as long as the count keeps changing.
    QElapsedTimer still;
    still.start();
    std::uint32_t lastReceived = status.receivedBytes;
    while (status.state == 1 && !progress.wasCanceled() && still.elapsed() < kUploadStallMs) {
        progress.setValue(uploadfeedback::percentReceived(status));
        QCoreApplication::processEvents(QEventLoop::AllEvents, kUploadPollMs);
        QThread::msleep(kUploadPollMs);
        // A status that can no longer be read ends the display, not the upload.
        if (KxGetDataXfrStatus(&status) != 0) {
            break;
        }
        if (status.receivedBytes != lastReceived) {
            lastReceived = status.receivedBytes;
            still.restart();
        }
    }
}

void showMessage(unsigned id) {
    ui::messageBox(zoq::platform::resourceString(id), ui::MB_OK);
}

// The message, then the pad file the pages come from and why they could not
// be read.
void showReadFailure(unsigned id, const DataModelType& list, const Lumora::Exception& failure) {
    // The exception's own message is the fallback; for a damaged pad it is replaced by what is
    // broken and the byte offset where it was found.
    std::string reason = failure.getMessage();
    if (const auto* damaged = dynamic_cast<const Lumora::PadDamagedException*>(&failure)) {
        reason = "the file is damaged (" + damaged->damage().what + " at byte " +
                 std::to_string(damaged->damage().offset) + ")";
    }
    const Lumora::Handle<DataModelItem> item = list.getActiveItem();
    const auto* pad = dynamic_cast<const ArchivePad*>(item.get());
    std::string text = zoq::platform::resourceString(id);
    // The file is named only when the active item is a pad with a file name. Otherwise the reason
    // stands alone, and an empty reason adds nothing to the message.
    if (pad != nullptr && !pad->getPadFileName().empty()) {
        text += "\n\n" + pad->getPadFileName() + ": " + reason;
    } else if (!reason.empty()) {
        text += "\n\n" + reason;
    }
    ui::messageBox(text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

}  // namespace

std::shared_ptr<glyphon::IApplication> LoadGlyphonApplication() {
    return glyphon::loadGlyphonApplication();
}

// The Glyphon loader is stored here as a factory and not called, so creating a document does not
// load it; that waits for an upload request.
CInkAppDoc::CInkAppDoc()
    : programUIModel_(std::make_unique<UIModelListSource>(UIModel::instance())),
      uiModel_(programUIModel_.get()),
      glyphonFactory_(LoadGlyphonApplication) {
    onCommand(kDeviceUploadCommand, [this] { OnDeviceUpload(); });
    if (const auto resources = zoq::platform::currentResources()) {
        const auto bytes = resources->picture(kBackgroundBitmap);
        auto image = std::make_unique<QImage>();
        // A missing or unreadable picture leaves m_background unset, and the document works
        // without it.
        if (!bytes.empty() && image->loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
            m_background = std::move(image);
        }
    }
}

CInkAppDoc::~CInkAppDoc() {
    // The program's entities read these lists: none may outlive them.
    if (uiModel_ == programUIModel_.get()) {
        UIModel::instance().clear();
    }
    // Must come while padMirror_ is still valid, as the listener is removed through it. The
    // adapter goes next, before the pad list it refers to.
    StopListening();
    padMirror_ = nullptr;
    padAdapter_.reset();
    // The search list refers to the other two, the pad list to the folders.
    for (const std::int32_t number : {kSearchList, kPadList, kFolderList}) {
        m_lists.erase(number);
    }
    // Lists under other numbers go last, in no particular order.
    m_lists.clear();
}

// Replacing the pad list needs more than the others, since padMirror_ points to the old list or to
// an adapter built on it. Both are dropped before the assignment deletes that list, and then bound
// anew.
void CInkAppDoc::RegisterList(std::int32_t number, std::unique_ptr<DataModelType> list) {
    if (number != kPadList) {
        m_lists[number] = std::move(list);
        return;
    }
    // Let go of the old pad list before it is deleted; a new one is heard as the old one was.
    const bool listening = listening_;
    StopListening();
    padMirror_ = nullptr;
    padAdapter_.reset();
    m_lists[number] = std::move(list);
    BindPadMirror();
    if (listening) {
        StartListening();
    }
}

// A list that is a mirror itself is used directly; a plain PadList gets an adapter, which
// padAdapter_ owns. padMirror_ never owns what it points to, and stays null if the list is missing
// or of another kind.
void CInkAppDoc::BindPadMirror() {
    DataModelType* list = GetList(kPadList);
    if (auto* mirror = dynamic_cast<ArchiveMirror*>(list)) {
        padMirror_ = mirror;
    } else if (auto* pads = dynamic_cast<PadList*>(list)) {
        padAdapter_ = std::make_unique<PadListMirror>(*pads);
        padMirror_ = padAdapter_.get();
    }
}

// Safe to call when not listening; RegisterList therefore notes listening_ beforehand, as it is
// false afterwards.
void CInkAppDoc::StopListening() {
    if (listening_ && padMirror_ != nullptr) {
        padMirror_->removeListener(this);
    }
    listening_ = false;
}

DataModelType* CInkAppDoc::GetList(std::int32_t number) const {
    const auto it = m_lists.find(number);
    return it != m_lists.end() ? it->second.get() : nullptr;
}

PadList* CInkAppDoc::GetPadList() const {
    return dynamic_cast<PadList*>(GetList(kPadList));
}

// Null when there is no UI model, when the model has no active list number, or when no list is
// registered under that number. The callers turn this into an empty result.
DataModelType* CInkAppDoc::ActiveList() const {
    if (uiModel_ == nullptr) {
        return nullptr;
    }
    const std::optional<std::int32_t> number = uiModel_->activeListNumber();
    return number ? GetList(*number) : nullptr;
}

Lumora::PageSet CInkAppDoc::GetPageSet() {
    DataModelType* list = ActiveList();
    if (list == nullptr) {
        return {};
    }
    try {
        // Lives inside the try block, so the wait cursor has ended by the time a handler opens its
        // message box.
        ui::WaitCursor wait;
        return list->getPageSet();
    } catch (const Lumora::PadDamagedException& damage) {
        // What could be read is shown after the damage is told.
        showReadFailure(kReadFailedMessage, *list, damage);
        return damage.pageSet();
    } catch (const Lumora::IOException& failure) {
        showReadFailure(kReadFailedMessage, *list, failure);
    } catch (const Lumora::InkException& failure) {
        showReadFailure(kBadInkMessage, *list, failure);
    } catch (const Lumora::FileFormatException& failure) {
        showReadFailure(kBadInkMessage, *list, failure);
    }
    return {};
}

// Reads the page set again on each call, so a read failure shows its message here as well. An
// index outside the pages, such as -1 for no active list, gives a blank letter-size page and not
// an error.
Lumora::Page CInkAppDoc::GetCurrentPage() {
    const Lumora::PageSet pages = GetPageSet();
    const std::int32_t index = GetCurrentPageIndex();
    if (index < 0 || index >= pages.pageCount()) {
        return Lumora::Page(Lumora::PageSize::_letterSize, 0);
    }
    return pages.pageAt(index);
}

Lumora::Handle<DataModelItem> CInkAppDoc::GetActiveItem() {
    DataModelType* list = ActiveList();
    return list != nullptr ? list->getActiveItem() : Lumora::Handle<DataModelItem>();
}

PageLocator CInkAppDoc::GetPageLocator() {
    DataModelType* list = ActiveList();
    return list != nullptr ? list->getPageLocator() : PageLocator();
}

std::int32_t CInkAppDoc::GetCurrentPageIndex() {
    DataModelType* list = ActiveList();
    return list != nullptr ? list->getCurrentPage() : -1;
}

void CInkAppDoc::SetCurrentPageIndex(std::int32_t index) {
    if (DataModelType* list = ActiveList()) {
        list->setCurrentPage(index);
    }
}

void CInkAppDoc::MoveTailToNewPage(std::int32_t firstScribble, bool) {
    // A count of 0 stands for everything from the first scribble on, and no target means the page
    // after the current one.
    MovePadInkTo(firstScribble, 0, std::nullopt);
}

void CInkAppDoc::MoveTailToPage(std::int32_t firstScribble, std::int32_t targetPage) {
    MovePadInkTo(firstScribble, 0, targetPage);
}

void CInkAppDoc::MoveScribblesToPage(const std::vector<std::int32_t>& scribbles,
                                     std::int32_t targetPage) {
    if (scribbles.empty() || !Lumora::Handle<ArchivePad>(GetActiveItem())) {
        return;
    }
    // The pad moves a first scribble and a count: any other list would move
    // ink the user did not choose.
    for (std::size_t i = 1; i < scribbles.size(); ++i) {
        // Only a rising run without gaps passes: 5, 6, 7 becomes first 5 and count 3, while 5, 7
        // is refused because 6 was expected. Duplicates and descending orders are refused in the
        // same way.
        if (scribbles[i] != scribbles[0] + static_cast<std::int32_t>(i)) {
            showMessage(kPadMoveFailed);
            return;
        }
    }
    MovePadInkTo(scribbles.front(), static_cast<std::int32_t>(scribbles.size()), targetPage);
}

void CInkAppDoc::MovePadInkTo(std::int32_t first, std::int32_t count,
                              std::optional<std::int32_t> target) {
    const Lumora::Handle<ArchivePad> pad(GetActiveItem());
    if (!pad) {
        return;
    }
    // -1 stands for no usable pad page. An exception while the page is read or converted ends up
    // here too, so both cases lead to the same message and no ink is moved.
    std::int32_t pageIndex = -1;
    try {
        pageIndex = Lumora::PadPage(GetCurrentPage()).getPageIndex();
    } catch (const std::exception&) {
        pageIndex = -1;
    }
    if (pageIndex < 0) {
        showMessage(kPadMoveFailed);
        return;
    }
    // The page index comes from the pad page itself, not from the position in the shown page set.
    // With no target, ink on page index 4 goes to 5.
    const PadInkRequest request{pad->getPadNumber(), pageIndex, first, count,
                                target.value_or(pageIndex + 1)};
    MovePadInk(request, padInkMover_, padMirror_);
}

// Does nothing when already listening, so the document is never added twice, or when there is no
// mirror. A pad list registered later is therefore not heard until this is called again.
void CInkAppDoc::StartListening() {
    if (listening_ || padMirror_ == nullptr) {
        return;
    }
    padMirror_->addListener(this);
    listening_ = true;
}

void CInkAppDoc::InitDataModel() {
    StartListening();
}

void CInkAppDoc::padAdded(const Lumora::Handle<ArchivePad>&) {
    updateAllViews(nullptr);
}
void CInkAppDoc::livePadChanged(const Lumora::Handle<ArchivePad>&) {
    updateAllViews(nullptr);
}
void CInkAppDoc::activePadChanged(const Lumora::Handle<ArchivePad>&) {
    updateAllViews(nullptr);
}
void CInkAppDoc::padChanged(const Lumora::Handle<ArchivePad>&) {
    updateAllViews(nullptr);
}
void CInkAppDoc::padRemoved(const Lumora::Handle<ArchivePad>&) {
    updateAllViews(nullptr);
}

bool CInkAppDoc::onNewDocument() {
    if (!Document::onNewDocument()) {
        return false;
    }
    InitDataModel();
    return true;
}

// Each step of the way from application to manager to device can fail or yield null, and any of
// these answers false without a message. True says that the device accepted the request, not that
// data has arrived.
bool CInkAppDoc::RequestDeviceUpload() {
    if (!glyphonFactory_) {
        return false;
    }
    const std::shared_ptr<glyphon::IApplication> application = glyphonFactory_();
    if (application == nullptr) {
        return false;
    }
    std::shared_ptr<glyphon::IDuvAdedozManager> manager;
    if (glyphon::FAILED(application->get_DuvAdedozManager(&manager)) || manager == nullptr) {
        return false;
    }
    std::shared_ptr<glyphon::IDuvAdedoz> device;
    if (glyphon::FAILED(manager->get_DuvAdedoz(&device)) || device == nullptr) {
        return false;
    }
    return glyphon::SUCCEEDED(device->incrUpload());
}

void CInkAppDoc::OnDeviceUpload() {
    KxDataXfrStatus before{};
    // Taken before the request, because only a comparison with the status afterwards can tell a
    // new transfer from an earlier one.
    const bool haveBefore = KxGetDataXfrStatus(&before) == 0;
    bool requested = false;
    {
        // The block ends the wait cursor before the progress window or a message appears.
        ui::WaitCursor wait;
        requested = RequestDeviceUpload();
    }
    KxDataXfrStatus after{};
    const bool haveAfter = KxGetDataXfrStatus(&after) == 0;
    const uploadfeedback::Outcome outcome =
        uploadfeedback::outcomeOf(haveBefore, before, haveAfter, after);
    if (outcome == uploadfeedback::Outcome::running) {
        ShowUploadProgress(after);
    }
    // Done whatever the outcome, even after a failed request or a hidden progress window, so pads
    // that have already reached the archive show up.
    if (padMirror_ != nullptr) {
        padMirror_->updateFromArchive();
    }
    // A request that failed is not reported as nothing new: the message needs both an accepted
    // request and an unchanged transfer status.
    if (requested && outcome == uploadfeedback::Outcome::nothingNew) {
        showMessage(kNothingToUploadMessage);
    }
}
