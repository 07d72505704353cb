#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>
#include <memory>

#include "platform/ui/framework/Window.h"

// Views: windows that show a document. A view draws through onDraw() with a
// device context over a back buffer (QImage), routes commands to itself and
// then to its document, and keeps a user-data slot (Window::setUserData) that
// frames use to hand it their controller. ScrollView adds scroll sizes and
// the scroll position as the viewport origin; FormView fills itself from a
// dialog template.
namespace zoq::platform::ui {

class ChildFrame;
class DataExchange;
class DC;
class Document;
struct PrintInfo;

class View : public QAbstractScrollArea, public Window {
    ZOQ_UI_DECLARE_CLASS(View)

public:
    View();
    ~View() override;

    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create
    // Joins the context's document.
    bool create(QWidget* parent, int controlId, CreateContext* context) override;

    Document* document() const { return document_; }
    ChildFrame* parentFrame() const;

    virtual void onInitialUpdate();
    // Base: repaints the whole view.
    virtual void onUpdate(View* sender, long hint, Object* hintObject);
    virtual void onPrepareDC(DC& dc);
    virtual void onDraw(DC& dc);
    virtual void onActivateView(bool activate, View* activated, View* deactivated);

    bool onCmdMsg(unsigned id, CmdUI* ui) override;

    // Draws the view as a paint would, into an image of the viewport's size.
    QImage renderToImage();

    // Printing: asks the print dialog (onPreparePrinting), then begins, prints
    // each page from the dialog's range (onPrepareDC and onPrint on a printing
    // DC) while info.continuePrinting, and ends. False when cancelled.
    bool onFilePrint();
    // Base: sets nothing and runs the dialog (doPreparePrinting).
    virtual bool onPreparePrinting(PrintInfo& info);
    bool doPreparePrinting(PrintInfo& info);
    virtual void onBeginPrinting(DC& dc, PrintInfo& info);
    // Base: onDraw.
    virtual void onPrint(DC& dc, PrintInfo& info);
    virtual void onEndPrinting(DC& dc, PrintInfo& info);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class Document;
    Document* document_ = nullptr;
    QImage buffer_;  // the back buffer, kept between paints
};

class ScrollView : public View {
    ZOQ_UI_DECLARE_CLASS(ScrollView)

public:
    // Total size in logical units of the mapping mode (MM_TEXT: pixels); page and
    // line sizes of zero take a tenth of the total and a hundredth of it.
    void setScrollSizes(int mapMode, QSize total, QSize page = {}, QSize line = {});
    QSize totalSize() const { return total_; }
    QPoint scrollPosition() const;
    void scrollToPosition(QPoint position);

    // MM_TEXT with the viewport origin at minus the scroll position (not
    // while printing).
    void onPrepareDC(DC& dc) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateBars();
    int mapMode_ = 1;
    QSize total_{0, 0};
    QSize page_{0, 0};
    QSize line_{0, 0};
};

class FormView : public View {
    ZOQ_UI_DECLARE_CLASS(FormView)

public:
    explicit FormView(int templateId = 0);
    // Loads the template into the view; fails when it is missing.
    bool create(QWidget* parent, int controlId, CreateContext* context) override;
    void onInitialUpdate() override;  // moves the data into the controls

    QWidget* control(int id) const;
    virtual void doDataExchange(DataExchange& dx);
    bool updateData(bool saveAndValidate = true);

protected:
    void setTemplateId(int templateId) { templateId_ = templateId; }

private:
    int templateId_;
    QWidget* form_ = nullptr;
};

}  // namespace zoq::platform::ui
