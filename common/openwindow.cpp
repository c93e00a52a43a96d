#include "common/openwindow.h"

#include "common/usersettings.h"

#include <QEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <algorithm>

namespace {

ModalHandler& Handler() {
    static ModalHandler handler;
    return handler;
}

QPointer<QMdiArea>& Area() {
    static QPointer<QMdiArea> area;
    return area;
}

// A window whose layout fixes its size cannot be resized or maximised.
bool HasFixedSize(const QWidget* window) {
    const QLayout* layout = window->layout();
    return (layout && layout->sizeConstraint() == QLayout::SetFixedSize) ||
           window->minimumSize() == window->maximumSize();
}

QString GeometryKey(const QWidget* window) {
    return SettingsKey(window, QStringLiteral("geometry"));
}

// Keeps the place and size a child window had while it was neither minimised
// nor maximised, and remembers them for the next time one of its kind opens
// (when the window is closed, or the program ends with it open). A window
// minimised while maximised comes back maximised when it is restored.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QMdiSubWindow* frame, QWidget* window)
        : QObject(frame)
        , m_frame(frame)
        , m_key(GeometryKey(window)) {
        frame->installEventFilter(this);
        connect(frame, &QMdiSubWindow::windowStateChanged, this, &PlaceKeeper::restoreAsItWas);
    }
    ~PlaceKeeper() override {
        if (m_normal.isValid())
            SaveSetting(m_key, m_normal);
    }
    PlaceKeeper(const PlaceKeeper&) = delete;
    PlaceKeeper& operator=(const PlaceKeeper&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_frame->isVisible() &&
            !(m_frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
            m_normal = m_frame->geometry();
        return false;
    }

private:
    void restoreAsItWas(Qt::WindowStates before, Qt::WindowStates now) {
        if (now & Qt::WindowMinimized) {
            if (!(before & Qt::WindowMinimized))
                m_maximisedBeforeMinimised = before.testFlag(Qt::WindowMaximized);
            return;
        }
        if ((before & Qt::WindowMinimized) && !(now & Qt::WindowMaximized) && m_maximisedBeforeMinimised) {
            m_maximisedBeforeMinimised = false;
            // After the frame has finished restoring it to its normal size.
            QMetaObject::invokeMethod(m_frame, &QMdiSubWindow::showMaximized, Qt::QueuedConnection);
        }
    }

    QMdiSubWindow* m_frame;
    QString m_key;
    QRect m_normal;
    bool m_maximisedBeforeMinimised = false;
};

// The most recently opened other child window that is shown normal.
QMdiSubWindow* LastPlaced(QMdiArea* area, const QMdiSubWindow* except) {
    const QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::CreationOrder);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (*it != except && !(*it)->isHidden() && !(*it)->isMinimized() && !(*it)->isMaximized())
            return *it;
    }
    return nullptr;
}

bool PlaceTaken(QMdiArea* area, const QMdiSubWindow* except, const QPoint& place) {
    for (QMdiSubWindow* other : area->subWindowList()) {
        if (other != except && !other->isHidden() && !other->isMinimized() && other->pos() == place)
            return true;
    }
    return false;
}

// Where a new child window goes: at its remembered place and size, or at its
// own size cascaded from the last window; always whole inside the frame (unless
// the frame is smaller than the window can be).
QRect ChildPlacement(QMdiArea* area, QMdiSubWindow* frame, const QSize& wanted, const QRect& remembered,
                     bool fixed) {
    // A frame not shown yet has no size to keep to.
    const QRect room =
        area->isVisible() ? area->viewport()->rect() : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize size = fixed || !remembered.isValid() ? wanted : remembered.size();
    if (!fixed)
        size = size.boundedTo(room.size());
    size = size.expandedTo(frame->minimumSizeHint());

    const auto fits = [&](const QPoint& place) { return room.contains(QRect(place, size)); };
    if (remembered.isValid() && !PlaceTaken(area, frame, remembered.topLeft())) {
        QPoint place = remembered.topLeft();
        place.setX(std::max(0, std::min(place.x(), room.width() - size.width())));
        place.setY(std::max(0, std::min(place.y(), room.height() - size.height())));
        return QRect(place, size);
    }
    QPoint place(0, 0);
    if (QMdiSubWindow* last = LastPlaced(area, frame)) {
        const int step = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
        place = last->pos() + QPoint(step, step);
        if (!fits(place))
            place = QPoint(0, 0);
    }
    return QRect(place, size);
}

} // namespace

void SetModalHandler(ModalHandler handler) {
    Handler() = std::move(handler);
}

int ExecModal(QDialog& dialog) {
    if (Handler())
        return Handler()(dialog);
    return dialog.exec();
}

void SetChildArea(QMdiArea* area) {
    Area() = area;
    // A window opened or chosen while another is maximised keeps its own size.
    if (area)
        area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
}

QMdiArea* ChildArea() {
    return Area().data();
}

void ShowChildWindow(QWidget* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiArea* area = ChildArea();
    if (!area) {
        window->show();
        return;
    }
    const bool fixed = HasFixedSize(window);
    if (fixed)
        window->adjustSize();
    const QSize own = window->size();
    QMdiSubWindow* frame = area->addSubWindow(window);
    frame->setWindowIcon(window->windowIcon());
    if (fixed) {
        // A dialog-style border: no resizing, no maximise box; it can still be
        // minimised and restored.
        frame->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint);
    }
    // The frame adds its border and title bar to the window's own size.
    const QMargins border = frame->contentsMargins();
    const QSize wanted = own + QSize(border.left() + border.right(), border.top() + border.bottom());
    const QRect remembered = LoadSetting(GeometryKey(window)).toRect();
    const QRect placement = ChildPlacement(area, frame, wanted, remembered, fixed);
    frame->setGeometry(placement);
    if (fixed)
        frame->setFixedSize(placement.size());
    new PlaceKeeper(frame, window);
    frame->showNormal();
    area->setActiveSubWindow(frame);
}

void CloseChildWindow(QWidget* window) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        frame->close();
    else
        window->close();
}

bool CloseChildWindows() {
    QMdiArea* area = ChildArea();
    if (!area)
        return true;
    area->closeAllSubWindows();
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (!sub->isHidden())
            return false;
    }
    return true;
}
