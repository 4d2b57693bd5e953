// The map's input: the wheel and +/- zoom; a middle drag, Space with a left drag or the
// arrows pan; a left drag draws a box.

#include "platform/qt/TileMapWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

// A factor above 1 zooms in. The new span is stored first, so that the second ToGeo reads the same
// pixel at the new scale; the centre then moves by the difference. If the pixel read longitude 10
// before and 12 after, the centre moves by -2 and the pixel reads 10 again.
void TileMapWidget::ZoomBy(double factor, QPointF about) {
    // The point under `about` stays where it is.
    const QPointF before = ToGeo(about);
    MapView view = m_control.View();
    view.span = std::clamp(view.span / factor, kMinViewSpan, kMaxViewSpan);
    m_control.UserMovedView(view);
    const QPointF after = ToGeo(about);
    view.centerLon += before.x() - after.x();
    view.centerLat += before.y() - after.y();
    m_control.UserMovedView(view);
    update();
}

// `delta` is how far the map's content moves, so the centre goes the other way. Latitude grows
// upwards while pixels grow downwards, hence the opposite sign: at 10 pixels a degree, (50, 20)
// moves the centre 5 degrees west and 2 north.
void TileMapWidget::PanByPixels(QPointF delta) {
    MapView view = m_control.View();
    view.centerLon -= delta.x() / Scale();
    view.centerLat += delta.y() / Scale();
    m_control.UserMovedView(view);
    update();
}

void TileMapWidget::wheelEvent(QWheelEvent* event) {
    // One notch of a common wheel is 120 units; finer devices give fractions. The power makes
    // steps add up: two notches zoom by 1.5625, and a notch back undoes a notch forward.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    ZoomBy(std::pow(1.25, steps), event->position());
    event->accept();
}

void TileMapWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // With Space held or the control disabled, a left press falls through to panning, so a
    // disabled map can still be moved but not given a box.
    if (event->button() == Qt::LeftButton && !m_spaceHeld && m_control.IsWindowEnabled())
        m_drag = Drag::Box;
    else if (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)
        m_drag = Drag::Pan;
    else {
        event->accept(); // a right click does nothing, and goes no further
        return;
    }
    // Both ends start at the press, so nothing of the previous drag remains before the first move.
    m_dragStart = m_dragNow = event->position();
    m_viewAtStart = m_control.View();
    event->accept();
}

void TileMapWidget::mouseMoveEvent(QMouseEvent* event) {
    m_pointer = event->position();
    if (m_drag == Drag::None) {
        update(); // the coordinates in the legend strip
        return;
    }
    m_dragNow = event->position();
    if (m_drag == Drag::Pan) {
        const double scale = Scale();
        // Each move starts again from the view at the press, so errors don't build up and
        // returning the pointer to its start restores that view.
        MapView view = m_viewAtStart;
        view.centerLon -= (m_dragNow.x() - m_dragStart.x()) / scale;
        view.centerLat += (m_dragNow.y() - m_dragStart.y()) / scale;
        m_control.UserMovedView(view);
    }
    update();
}

void TileMapWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag == Drag::Box) {
        m_dragNow = event->position();
        // Cleared before the control is told, so whatever UserDrewBox sets off finds the drag
        // over.
        m_drag = Drag::None;
        // The box needs 4 pixels across and down together: 2 and 2 are enough, 3 and 0 are not.
        const QPointF a = ToGeo(m_dragStart), b = ToGeo(m_dragNow);
        // A click without a drag draws nothing.
        if ((m_dragNow - m_dragStart).manhattanLength() >= 4)
            m_control.UserDrewBox(SnapToWholeDegrees(a.y(), a.x(), b.y(), b.x()));
    } else {
        m_drag = Drag::None;
    }
    event->accept();
    update();
}

void TileMapWidget::leaveEvent(QEvent* event) {
    m_pointer.reset();
    update();
    QWidget::leaveEvent(event);
}

void TileMapWidget::keyPressEvent(QKeyEvent* event) {
    const QRect area = MapArea();
    // An arrow moves the view by an eighth of the map area: 100 pixels when it is 800 wide.
    const double stepX = area.width() / 8.0, stepY = area.height() / 8.0;
    switch (event->key()) {
    case Qt::Key_Space:
        if (!event->isAutoRepeat()) {
            m_spaceHeld = true;
            setCursor(Qt::OpenHandCursor);
        }
        break;
    case Qt::Key_Left:
        PanByPixels(QPointF(stepX, 0));
        break;
    case Qt::Key_Right:
        PanByPixels(QPointF(-stepX, 0));
        break;
    case Qt::Key_Up:
        PanByPixels(QPointF(0, stepY));
        break;
    case Qt::Key_Down:
        PanByPixels(QPointF(0, -stepY));
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with this key, so zooming in works without Shift.
    case Qt::Key_Equal:
        ZoomBy(1.5, QRectF(area).center());
        break;
    case Qt::Key_Minus:
        ZoomBy(1 / 1.5, QRectF(area).center());
        break;
    case Qt::Key_B:
        ZoomToBox();
        break;
    case Qt::Key_Home:
        ShowWholeWorld();
        break;
    default:
        // Enter, Escape and the rest are the window's.
        QWidget::keyPressEvent(event);
        // Skips the accept below, which would keep the key from going on to the parent widget.
        return;
    }
    event->accept();
}

void TileMapWidget::keyReleaseEvent(QKeyEvent* event) {
    // A held key may repeat as release and press pairs; only the real release ends panning mode. A
    // pan already under way goes on, since its kind was fixed at the press.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        setCursor(Qt::CrossCursor);
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TileMapWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TileMapWidget::focusOutEvent(QFocusEvent* event) {
    // Once focus is gone, the release of Space goes elsewhere; without this reset, later left
    // drags would still pan.
    m_spaceHeld = false;
    setCursor(Qt::CrossCursor);
    QWidget::focusOutEvent(event);
    update();
}

} // namespace platform
