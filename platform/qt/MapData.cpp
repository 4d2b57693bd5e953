/*
 * Turns text resources into painter paths and a table of place names. Each public function builds
 * its data on the first call and keeps it in a local static, so later calls cost nothing and the
 * returned references stay valid until the program ends. The three paths share one parser, told
 * whether its rows are rings to fill or lines to stroke.
 */
#include "platform/qt/MapData.h"

#include <QFile>

namespace platform {
namespace {

QByteArray ReadResource(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Rows of "lon,lat lon,lat ...": each row a polygon (closed rings) or a polyline.
QPainterPath ReadPath(const QString& name, bool rings) {
    QPainterPath path;
    for (const QByteArray& raw : ReadResource(name).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QPolygonF points;
        // Two spaces in a row give an empty piece here, which the comma test drops.
        for (const QByteArray& pair : line.split(' ')) {
            const int comma = pair.indexOf(',');
            if (comma < 0)
                continue;
            bool lonOk = false, latOk = false;
            const double lon = pair.left(comma).toDouble(&lonOk);
            const double lat = pair.mid(comma + 1).toDouble(&latOk);
            // A pair that does not parse is left out, and its neighbours are joined directly.
            if (lonOk && latOk)
                points << QPointF(lon, lat);
        }
        if (rings && points.size() >= 3) {
            // addPolygon leaves the outline open; filling closes it implicitly.
            path.addPolygon(points);
        } else if (!rings && points.size() >= 2) {
            path.moveTo(points.front());
            for (qsizetype i = 1; i < points.size(); ++i)
                path.lineTo(points[i]);
        }
    }
    // With the default odd-even rule, land covered by two overlapping polygons would turn into a
    // hole; winding fill keeps it filled when both run the same way round.
    if (rings)
        path.setFillRule(Qt::WindingFill);
    return path;
}

} // namespace

const QPainterPath& LandPath() {
    static const QPainterPath path = ReadPath(QStringLiteral(":/kestrune/land"), true);
    return path;
}

const QPainterPath& CountryBorderPath() {
    static const QPainterPath path = ReadPath(QStringLiteral(":/kestrune/borders"), false);
    return path;
}

const QPainterPath& StateBorderPath() {
    static const QPainterPath path = ReadPath(QStringLiteral(":/kestrune/us-states"), false);
    return path;
}

const PlaceNames& MapPlaceNames() {
    static const PlaceNames places = [] {
        const QByteArray rows = ReadResource(QStringLiteral(":/kestrune/places"));
        const QByteArray regions = ReadResource(QStringLiteral(":/kestrune/regions"));
        // Both byte arrays end with this lambda, so the views are valid only while the constructor
        // runs.
        return PlaceNames(
            std::string_view(rows.constData(), static_cast<std::size_t>(rows.size())),
            std::string_view(regions.constData(), static_cast<std::size_t>(regions.size())));
    }();
    return places;
}

} // namespace platform
