// The widget's life and state: its children, the map's geometry and foot, the tooltip and
// the place search. Painting and input have files of their own.

#include "platform/qt/TileMapWidget.h"

#include "platform/MapGeography.h"
#include "platform/qt/QtMapCanvas.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <functional>

namespace platform {
namespace {

// The search field over the map: Enter takes the first match rather than starting a fetch,
// Escape empties it.
class PlaceSearchEdit : public QLineEdit {
public:
    // Both callbacks are called without a check, so neither may be empty.
    PlaceSearchEdit(QWidget* parent, std::function<void()> choose, std::function<void()> focus)
        : QLineEdit(parent), m_choose(std::move(choose)), m_focus(std::move(focus)) {}

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        m_focus();
    }
    // Gaining and losing the focus run the same callback, which asks hasFocus() itself which of
    // the two it was.
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        m_focus();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // The key stops here: QLineEdit does not see it, so returnPressed is not emitted, and
            // accepting it keeps it from the map's own key handling.
            m_choose();
            event->accept();
            return;
        }
        // In an empty field Escape goes on to QLineEdit like other keys. With text, clear() emits
        // textChanged, which is how the place's marker is dropped too.
        if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> m_choose;
    std::function<void()> m_focus;
};

} // namespace

// The control is held by reference and must outlive the widget. The children are made from here
// down, and PlaceChildren uses the field, the check box and both buttons, so it must not run
// before all of them exist.
TileMapWidget::TileMapWidget(TileMapControl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
    // The pointer's coordinates follow it in the legend strip.
    setMouseTracking(true);
    // Reached with Tab and by a click, so the arrows and +/- work at once.
    setFocusPolicy(Qt::StrongFocus);
    // A right click over the map is nobody's: never the window's menu, whose Close ends the
    // program.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Qt no longer clears the background before a paint, so the scene has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Tile map"));
    setAccessibleDescription(HowToText());

    m_search = new PlaceSearchEdit(
        this, [this] { ChoosePlace(0); },
        [this] {
            PlaceChildren();
            update();
        });
    m_search->setPlaceholderText(QStringLiteral("Find a place"));
    m_search->setClearButtonEnabled(true);
    // A child without a cursor of its own would show the map's cross.
    m_search->setCursor(Qt::IBeamCursor);
    m_matchModel = new QStandardItemModel(this);
    m_completer = new QCompleter(m_matchModel, this);
    // The model already holds just the matches. The completer's own prefix filter would throw out
    // the nearest name offered for a misspelling.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // With setWidget, unlike QLineEdit::setCompleter, the field does not drive the completer: the
    // list opens when FindPlaces calls complete().
    m_completer->setWidget(m_search);
    // textEdited comes from the user's edits alone, so text set by the program opens no list.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { FindPlaces(text); });
    // The clear button (or Escape) takes the marker away with the text.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && m_control.MarkedPlace()) {
            m_control.ForgetChosenPlace();
            update();
        }
    });
    // Rows and m_matches are filled in the same order, so the row is the index of the place.
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { ChoosePlace(index.row()); });

    m_pictures = new QCheckBox(QStringLiteral("Hillshade of the tiles on disk"), this);
    // Set before the signal is connected, or the starting state would be reported to the control
    // as the user's choice.
    m_pictures->setChecked(m_control.ImagesShown());
    connect(m_pictures, &QCheckBox::toggled, this, [this](bool shown) {
        m_control.UserShowedImages(shown);
        update();
    });
    const auto button = [this](const QString& text, const QString& tip, auto action) {
        auto* tool = new QToolButton(this);
        tool->setText(text);
        tool->setToolTip(tip);
        tool->setAccessibleName(tip);
        tool->setCursor(Qt::ArrowCursor);
        tool->setFocusPolicy(Qt::NoFocus); // the keys B and Home do the same
        connect(tool, &QToolButton::clicked, this, action);
        return tool;
    };
    m_zoomToBox = button(QStringLiteral("Box"), QStringLiteral("Zoom to the box (B)"),
                         [this] { ZoomToBox(); });
    m_wholeWorld = button(QStringLiteral("World"), QStringLiteral("Show the whole world (Home)"),
                          [this] { ShowWholeWorld(); });
    m_layout.reset(); // laid out again with the check box's own height
}

void TileMapWidget::ZoomToBox() {
    m_control.ZoomToBox();
    update();
}

// A default-made MapView is the view of the whole world.
void TileMapWidget::ShowWholeWorld() {
    m_control.SetView(MapView{});
    update();
}

// The text is worked out from the pointer and the present view at each call, so it stays right
// after a pan or zoom. Latitude goes first, out of y.
QString TileMapWidget::PointerCoordinates() const {
    if (!m_pointer || !MapArea().contains(m_pointer->toPoint()))
        return {};
    const QPointF geo = ToGeo(*m_pointer);
    return QString::fromStdString(CoordinatesText(geo.y(), geo.x(), m_control.View().span));
}

const MapLayout& TileMapWidget::Layout() const {
    // Only the size is compared. Whatever else alters the layout has to reset m_layout, as the
    // constructor does once the check box exists. The reference returned is good until the next
    // laying out.
    if (!m_layout || m_layoutSize != size()) {
        // Until the constructor has made the check box, a line of text stands in for its height.
        const double boxHeight =
            m_pictures ? m_pictures->sizeHint().height() : QFontMetrics(font()).height();
        m_layout = LayOutMap(width(), height(), boxHeight, QtMapTextMetrics(font()));
        m_layoutSize = size();
    }
    return *m_layout;
}

// Made anew at each call, so a change of the control's view takes effect without anything to
// invalidate.
MapProjection TileMapWidget::Projection() const {
    return MapProjection{Layout().area, m_control.View()};
}

// The casts drop fractions: a width of 300.7 becomes 300, so the last part of a pixel does not
// count as map.
QRect TileMapWidget::MapArea() const {
    const PixelRect& area = Layout().area;
    return QRect(static_cast<int>(area.left), static_cast<int>(area.top),
                 static_cast<int>(area.width), static_cast<int>(area.height));
}

QString TileMapWidget::HowToText() {
    const std::string_view text = MapHowToText();
    // A string_view need not end in a zero, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double TileMapWidget::Scale() const {
    return Projection().Scale();
}

QPointF TileMapWidget::ToWidget(double lon, double lat) const {
    const PixelPoint point = Projection().ToPixels(lon, lat);
    return QPointF(point.x, point.y);
}

QPointF TileMapWidget::ToGeo(QPointF point) const {
    const auto [lon, lat] = Projection().ToGeo({point.x(), point.y()});
    return QPointF(lon, lat);
}

QString TileMapWidget::ToolTipAt(QPoint point) const {
    if (!MapArea().contains(point))
        return {};
    const QPointF geo = ToGeo(point);
    // CellAt takes longitude first, the other way round from CoordinatesText. A null cell means
    // there is none at that point.
    if (const MapCell* cell = m_control.CellAt(geo.x(), geo.y()))
        return QString::fromStdString(CellTooltip(*cell));
    // Where the legend has no room for it, the how-to line.
    return Layout().foot.howToLines.empty() ? HowToText() : QString();
}

// The children are in no Qt layout, so each change of size has to place them by hand.
void TileMapWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceChildren();
}

void TileMapWidget::PlaceChildren() {
    const QRect area = MapArea();
    // Typing, the field takes room for a name; idle, no more than a quarter of a small map, so
    // the map stays the map.
    const int full = std::min(area.width() - 8, 16 * fontMetrics().averageCharWidth() + 24);
    // On a map 300 wide, with characters averaging 7 and a placeholder of 70, full is min(292,
    // 136) = 136 and idle is max(75, 86) = 86: the field grows from 86 to 136 when typing starts.
    const int idle = std::max(area.width() / 4,
                              fontMetrics().horizontalAdvance(m_search->placeholderText()) + 16);
    // Text left in the field counts as typing, so a name stays readable after the focus has moved
    // on.
    const bool typing = m_search->hasFocus() || !m_search->text().isEmpty();
    m_search->setGeometry(area.left() + 4, area.top() + 4,
                          std::max(40, typing ? full : std::min(full, idle)),
                          m_search->sizeHint().height());
    const PixelRect& pictures = Layout().foot.pictures;
    // Only as wide as it needs: the pointer's coordinates stand on the same row, to the right.
    m_pictures->setGeometry(
        static_cast<int>(pictures.left), static_cast<int>(pictures.top),
        std::min(static_cast<int>(pictures.width), m_pictures->sizeHint().width()),
        static_cast<int>(pictures.height));
    // The buttons are as tall as the field and at least as wide as they are tall.
    const int side = m_search->sizeHint().height();
    const int worldWidth = std::max(side, m_wholeWorld->sizeHint().width());
    const int boxWidth = std::max(side, m_zoomToBox->sizeHint().width());
    // Placed from the right, World before Box, which is measured from World's x. In an area from 0
    // to 299, with widths of 40 and 30, World starts at 299 - 4 - 40 = 255 and Box at 255 - 2 - 30
    // = 223.
    m_wholeWorld->setGeometry(area.right() - 4 - worldWidth, area.top() + 4, worldWidth, side);
    m_zoomToBox->setGeometry(m_wholeWorld->x() - 2 - boxWidth, area.top() + 4, boxWidth, side);
}

bool TileMapWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled even without a text: the default handling would otherwise take the event up
        // again.
        return true;
    }
    return QWidget::event(event);
}

void TileMapWidget::FindPlaces(const QString& text) {
    const PlaceNames& places = MapPlaceNames();
    const std::string query = text.toStdString();
    // The matches are pointers, not copies, so the places must outlive them.
    m_matches = places.Find(query, 12);
    // The model is emptied and refilled together with m_matches; a row without its match, or in
    // another order, would make a click choose the wrong place.
    m_matchModel->clear();
    for (const Place* place : m_matches) {
        auto* item = new QStandardItem(QString::fromStdString(places.Label(*place)));
        item->setToolTip(QString::fromStdString(places.Details(*place)));
        item->setEditable(false);
        m_matchModel->appendRow(item);
    }
    if (m_matches.empty() && !text.trimmed().isEmpty()) {
        // A misspelling gets the nearest name, which Enter or a click then chooses.
        const Place* closest = places.Closest(query);
        auto* item = new QStandardItem(QString::fromStdString(NoPlaceText(query, closest)));
        item->setEditable(false);
        if (closest) {
            // The row of the nearest name is row 0, and this makes it match 0, so ChoosePlace
            // needs no special case.
            m_matches.push_back(closest);
            item->setToolTip(QString::fromStdString(places.Details(*closest)));
        } else {
            // This row is only a message. m_matches stays empty, so Enter finds nothing to choose.
            item->setSelectable(false);
        }
        m_matchModel->appendRow(item);
    }
    // Blank text without matches gets no message row, and an open list is closed.
    if (m_matchModel->rowCount() == 0) {
        m_completer->popup()->hide();
        return;
    }
    // As wide as its longest entry, so no name is cut, within the map.
    QAbstractItemView* popup = m_completer->popup();
    const QFontMetrics metrics(popup->font());
    // Starting from the field's width, the list is never narrower than the field.
    int widest = m_search->width();
    for (int row = 0; row < m_matchModel->rowCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(m_matchModel->item(row)->text()) +
                                      popup->verticalScrollBar()->sizeHint().width() +
                                      4 * popup->frameWidth() + 12);
    const QRect area = MapArea();
    // The room from the field's left edge to 4 pixels short of the map's right: with an area 300
    // wide from 0 and the field at 4, that is 292.
    const int width = std::min(widest, area.width() - (m_search->x() - area.left()) - 4);
    // The rectangle is in the field's own coordinates, and the list opens against it.
    m_completer->complete(QRect(0, 0, std::max(width, m_search->width()), m_search->height()));
}

// The labels come from the model, so the message row for a failed search is among them.
QStringList TileMapWidget::PlaceMatches() const {
    QStringList labels;
    for (int row = 0; row < m_matchModel->rowCount(); ++row)
        labels << m_matchModel->item(row)->text();
    return labels;
}

// A row outside the list has no item and gives an empty text.
QString TileMapWidget::PlaceMatchToolTip(int row) const {
    const QStandardItem* item = m_matchModel->item(row);
    return item ? item->toolTip() : QString();
}

int TileMapWidget::PlaceListWidth() const {
    return m_completer->popup()->width();
}

void TileMapWidget::ChoosePlace(int match) {
    // Enter asks for match 0 even when nothing was found, so an empty list is an ordinary case
    // here.
    if (match < 0 || static_cast<std::size_t>(match) >= m_matches.size())
        return;
    const Place place = *m_matches[static_cast<std::size_t>(match)];
    m_completer->popup()->hide();
    // The control gets the proposed box, the point to mark and the name in one call; update() then
    // shows them.
    m_control.UserChosePlace(BoxAroundPlace(place, m_control.PlaceRadius()), place.lat, place.lon,
                             place.name);
    update();
}

} // namespace platform
