// The widget's life and state: its children, the map's geometry and foot, the tooltip and
// the place search. Painting and input have files of their own.

#include "platform/qt/TileMapWidget.h"

#include "platform/qt/MapData.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolTip>

#include <algorithm>
#include <functional>

namespace platform {
namespace {

// The search field over the map: Enter takes the first match rather than starting a fetch,
// Escape empties it.
class PlaceSearchEdit : public QLineEdit {
public:
    PlaceSearchEdit(QWidget* parent, std::function<void()> choose)
        : QLineEdit(parent), m_choose(std::move(choose)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_choose();
            // Accepting stops the key here; passed on to the dialog's window, it would be posted
            // as IDOK.
            event->accept();
            return;
        }
        // In an empty field Escape goes to the base class instead, and so can still reach the
        // window as its cancel key.
        if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> m_choose;
};

} // namespace

TileMapWidget::TileMapWidget(TileMapControl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
    setMouseTracking(false);
    // Reached with Tab and by a click, so the arrows and +/- work at once.
    setFocusPolicy(Qt::StrongFocus);
    // A right click over the map is nobody's: never the window's menu, whose Close ends the
    // program.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Qt no longer clears the background first, so paintEvent must cover the whole widget; its
    // opening fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Tile map"));
    setAccessibleDescription(HowToText());

    m_search = new PlaceSearchEdit(this, [this] { ChoosePlace(0); });
    m_search->setPlaceholderText(QStringLiteral("Find a place"));
    m_search->setClearButtonEnabled(true);
    m_search->setCursor(Qt::IBeamCursor);
    m_matchModel = new QStringListModel(this);
    m_completer = new QCompleter(m_matchModel, this);
    // FindPlaces has already chosen the matches. Filtering by the completer would drop rows, and
    // the row numbers would no longer fit m_matches.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // Attached with setWidget, not the field's own setCompleter, so the popup opens when
    // FindPlaces asks for it and the field does not complete by itself.
    m_completer->setWidget(m_search);
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { FindPlaces(text); });
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { ChoosePlace(index.row()); });

    m_pictures = new QCheckBox(QStringLiteral("Hillshade of the tiles on disk"), this);
    // Set before the signal is connected, so the starting state is not reported back as a choice
    // of the user.
    m_pictures->setChecked(m_control.ImagesShown());
    connect(m_pictures, &QCheckBox::toggled, this, [this](bool shown) {
        m_control.UserShowedImages(shown);
        update();
    });
}

// At least one pixel high even when the foot needs the whole widget.
QRect TileMapWidget::MapArea() const {
    return QRect(0, 0, width(), std::max(1, height() - FootHeight()));
}

QString TileMapWidget::HowToText() {
    return QStringLiteral("Drag to draw a box. Pan: middle-drag, Space+drag or the arrow keys. "
                          "Zoom: the wheel or +/-.");
}

// Pixels per degree, the same on both axes. The smaller ratio wins, so the span across and half of
// it upwards both fit: 800 by 300 pixels at span 40 gives min(20, 15) = 15. The lower bound keeps
// ToGeo from dividing by zero.
double TileMapWidget::Scale() const {
    const QRect area = MapArea();
    const double span = m_control.View().span;
    return std::max(1e-6, std::min(area.width() / span, area.height() / (span / 2)));
}

// The inverse of ToGeo; change the two together, or clicks and drawn boxes part from the map.
// Longitude is not wrapped here, so a caller picks which copy of the world it means.
QPointF TileMapWidget::ToWidget(double lon, double lat) const {
    const MapView& view = m_control.View();
    const QRect area = MapArea();
    const double scale = Scale();
    return QPointF(area.left() + area.width() / 2.0 + (lon - view.centerLon) * scale,
                   area.top() + area.height() / 2.0 - (lat - view.centerLat) * scale);
}

QPointF TileMapWidget::ToGeo(QPointF point) const {
    const MapView& view = m_control.View();
    const QRect area = MapArea();
    const double scale = Scale();
    return QPointF(view.centerLon + (point.x() - area.left() - area.width() / 2.0) / scale,
                   view.centerLat - (point.y() - area.top() - area.height() / 2.0) / scale);
}

// A cell owns its west and south edges but not its east and north ones, so a point on a shared
// edge belongs to one neighbour: a cell at 10 of size 1 takes 10 up to, but not including, 11.
QString TileMapWidget::ToolTipAt(QPoint point) const {
    if (!MapArea().contains(point))
        return {};
    const QPointF geo = ToGeo(point);
    for (const MapCell& cell : m_control.Cells())
        if (geo.x() >= cell.lon && geo.x() < cell.lon + cell.size && geo.y() >= cell.lat &&
            geo.y() < cell.lat + cell.size)
            return QString::fromStdString(CellTooltip(cell));
    return {};
}

// Kept per width, because every conversion between pixels and degrees comes through MapArea to
// here, and measuring the text each time would be slow. LayOutFoot must not call MapArea or this
// method, or the two would call each other without end.
int TileMapWidget::FootHeight() const {
    if (m_footWidth != width()) {
        m_footHeight = LayOutFoot(width()).height;
        m_footWidth = width();
    }
    return m_footHeight;
}

TileMapWidget::Foot TileMapWidget::LayOutFoot(int width) const {
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const int margin = 4;
    Foot foot;
    const int boxHeight = m_pictures ? m_pictures->sizeHint().height() : line;
    // The great height leaves the wrapping to the width alone; just the resulting height is used.
    const QRect howTo = metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * margin), 10000),
                                             Qt::TextWordWrap, HowToText());
    foot.pictures = QRect(margin, margin, std::max(1, width - 2 * margin), boxHeight);
    // Entries flow left to right and wrap, as many rows as the width needs.
    int x = margin, y = margin + boxHeight + 2;
    // PaintFoot walks kAllCellStates and takes the entries by position, so there must be one entry
    // per state, in this order.
    for (CellState state : kAllCellStates) {
        const int entryWidth =
            line + 4 + metrics.horizontalAdvance(QString::fromUtf8(CellStateText(state).data()));
        // At width 200, an entry of 60 starting at 150 would end at 210, past 196, and wraps. The
        // first in a row never wraps, so an entry too wide for the widget does not leave an empty
        // row above it.
        if (x > margin && x + entryWidth > width - margin) {
            x = margin;
            y += line;
        }
        foot.entries.emplace_back(x, y, entryWidth, line);
        x += entryWidth + line;
    }
    y += line + 2;
    foot.howTo = QRect(margin, y, std::max(1, width - 2 * margin), howTo.height());
    foot.height = y + howTo.height() + margin;
    // Placed from the top of the foot; the foot itself sits under the map.
    const int top = std::max(0, height() - foot.height);
    for (QRect& entry : foot.entries)
        entry.translate(0, top);
    foot.howTo.translate(0, top);
    foot.pictures.translate(0, top);
    return foot;
}

void TileMapWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect area = MapArea();
    // With an average character of 7 pixels the field is 136 wide; a map 100 wide cuts it to 92,
    // and it never goes below 40.
    const int fieldWidth = std::min(area.width() - 8, 16 * fontMetrics().averageCharWidth() + 24);
    m_search->setGeometry(area.left() + 4, area.top() + 4, std::max(40, fieldWidth),
                          m_search->sizeHint().height());
    m_pictures->setGeometry(LayOutFoot(width()).pictures);
}

bool TileMapWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        // Over no cell, an old tip is taken down rather than left showing the last cell's text.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TileMapWidget::FindPlaces(const QString& text) {
    const PlaceNames& places = MapPlaceNames();
    // These are pointers to the places, not copies, so the places must outlive the list. The
    // labels are built in the same order, which lets a popup row serve as an index into m_matches.
    m_matches = places.Find(text.toStdString(), 12);
    QStringList labels;
    for (const Place* place : m_matches)
        labels << QString::fromStdString(places.Label(*place));
    m_matchModel->setStringList(labels);
    if (labels.isEmpty())
        m_completer->popup()->hide();
    else
        m_completer->complete();
}

QStringList TileMapWidget::PlaceMatches() const {
    return m_matchModel->stringList();
}

void TileMapWidget::ChoosePlace(int match) {
    // Enter in the search field asks for match 0 even when nothing was found, and that ends here.
    if (match < 0 || static_cast<std::size_t>(match) >= m_matches.size())
        return;
    const Place place = *m_matches[static_cast<std::size_t>(match)];
    m_completer->popup()->hide();
    m_control.UserChosePlace(BoxAroundPlace(place), place.lat, place.lon);
    update();
}

} // namespace platform
