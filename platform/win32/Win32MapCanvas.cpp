/*
 * Draws the map's primitives through GDI+ and measures text for laying them out. The metrics
 * object settles on one usable font family when it is built, and the canvas borrows it, so that
 * both work from the same family, em size and style. Each drawing call converts its
 * platform-neutral coordinates and colours to GDI+ values and paints at once, so later calls cover
 * earlier ones. Smoothing, pixel offset and clip are state kept in the borrowed Graphics between
 * calls. Both the metrics and the Graphics must outlive the canvas, and GDI+ must be running
 * before either class is used.
 */
#include "platform/win32/Win32MapCanvas.h"

#include <cmath>
#include <vector>

namespace platform::win32 {
namespace {

using namespace Gdiplus;

// GDI+ takes alpha first, so the order of these arguments matters.
Color ToColor(Colour colour) {
    return Color(colour.alpha, colour.red, colour.green, colour.blue);
}

// Square caps and bevelled joins unless round ones are asked for; a dash runs four widths on,
// two off (GDI+ scales a dash pattern by the pen's width).
std::unique_ptr<Pen> ToPen(const Stroke& stroke) {
    auto pen = std::make_unique<Pen>(ToColor(stroke.colour), static_cast<REAL>(stroke.width));
    const LineCap cap = stroke.round ? LineCapRound : LineCapSquare;
    pen->SetLineCap(cap, cap, stroke.round ? DashCapRound : DashCapFlat);
    pen->SetLineJoin(stroke.round ? LineJoinRound : LineJoinBevel);
    if (stroke.dashed) {
        // Counted in pen widths, not pixels: a stroke 3 wide gets dashes of 12 and gaps of 6.
        const REAL pattern[] = {4, 2};
        pen->SetDashPattern(pattern, 2);
    }
    return pen;
}

std::vector<PointF> ToPoints(const std::vector<PixelPoint>& points) {
    std::vector<PointF> out;
    out.reserve(points.size());
    for (const PixelPoint& p : points)
        out.emplace_back(static_cast<REAL>(p.x), static_cast<REAL>(p.y));
    return out;
}

RectF ToRect(const PixelRect& rect) {
    return RectF(static_cast<REAL>(rect.left), static_cast<REAL>(rect.top),
                 static_cast<REAL>(rect.width), static_cast<REAL>(rect.height));
}

// Text laid out without the padding GDI+ adds by default, so an advance is the glyphs' own.
const StringFormat& TypographicFormat() {
    // GenericTypographic() hands out a shared object, so the flags go on a clone. The clone is
    // held by a plain pointer and never deleted, so no static destructor calls into GDI+ after it
    // has been shut down.
    static StringFormat* format = [] {
        auto* f = StringFormat::GenericTypographic()->Clone();
        f->SetFormatFlags(f->GetFormatFlags() | StringFormatFlagsMeasureTrailingSpaces |
                          StringFormatFlagsNoWrap);
        return f;
    }();
    return *format;
}

} // namespace

Win32MapTextMetrics::Win32MapTextMetrics(std::wstring face, double basePoints, UINT dpi)
    : m_basePoints(basePoints), m_dpi(dpi) {
    // The dialog's face may be a name the font mapper stands in for ("MS Shell Dlg"), which
    // GDI+ does not know: the face it maps to comes first, then faces every system has.
    std::vector<std::wstring> faces;
    HDC screen = ::GetDC(nullptr);
    LOGFONTW wanted{};
    // At most LF_FACESIZE - 1 letters are copied into the zeroed structure, so the name always
    // stays terminated.
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    if (HFONT font = ::CreateFontIndirectW(&wanted)) {
        // The mapper's choice can only be asked of a device context that has the font selected.
        // The old font goes back in before the delete, as a selected font must not be deleted.
        HGDIOBJ old = ::SelectObject(screen, font);
        wchar_t mapped[LF_FACESIZE] = L"";
        if (::GetTextFaceW(screen, LF_FACESIZE, mapped) > 0)
            faces.emplace_back(mapped);
        ::SelectObject(screen, old);
        ::DeleteObject(font);
    }
    ::ReleaseDC(nullptr, screen);
    faces.insert(faces.end(), {face, L"Segoe UI", L"Tahoma", L"Arial", L"DejaVu Sans"});
    for (const std::wstring& name : faces) {
        m_family = std::make_unique<FontFamily>(name.c_str());
        if (m_family->GetLastStatus() == Ok && m_family->IsAvailable())
            return;
    }
    // The last candidate tried is still held here although it failed; dropping it is what makes
    // HasFamily() answer false.
    m_family.reset();
}

float Win32MapTextMetrics::EmPixels(const TextStyle& style) const {
    // A point is 1/72 inch: 9 points give 12 pixels at 96 dpi and 18 at 144.
    return static_cast<float>(style.points * m_dpi / 72.0);
}

INT Win32MapTextMetrics::FontStyleOf(const TextStyle& style) {
    return style.bold ? FontStyleBold : FontStyleRegular;
}

TextExtent Win32MapTextMetrics::Measure(std::string_view utf8, const TextStyle& style) const {
    const INT fontStyle = FontStyleOf(style);
    const float em = EmPixels(style);
    TextExtent extent;
    // The width counts UTF-8 bytes, not letters: ten bytes at an em of 12 give 66 pixels, and the
    // height is 14.4.
    if (!m_family) // no face at all: a guess that keeps the legend's layout sane
        return {em * 0.55 * static_cast<double>(utf8.size()), em * 1.2, em};
    // The family's metrics are in design units, so they are scaled by em over units: a cell ascent
    // of 1536 in an em of 2048 is 9 pixels at an em of 12. Ascent and height are set before the
    // text is looked at, so empty text still has a line height.
    const double units = m_family->GetEmHeight(fontStyle);
    extent.ascent = em * m_family->GetCellAscent(fontStyle) / units;
    extent.height = em * m_family->GetLineSpacing(fontStyle) / units;
    const std::wstring text = WideText(utf8);
    if (text.empty())
        return extent;
    // Measuring needs a Graphics, though nothing is drawn on this one. The em is already in
    // pixels, hence UnitPixel for both page and font; another unit would scale it again.
    Bitmap scratch(1, 1, PixelFormat32bppARGB);
    Graphics graphics(&scratch);
    graphics.SetPageUnit(UnitPixel);
    Font font(m_family.get(), em, fontStyle, UnitPixel);
    RectF bounds;
    graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, PointF(0, 0),
                           &TypographicFormat(), &bounds);
    extent.width = bounds.Width;
    return extent;
}

void Win32MapCanvas::Smooth(bool smooth) {
    // Both modes last until changed, so the shape overloads set them before drawing instead of
    // inheriting the previous shape's.
    m_graphics.SetSmoothingMode(smooth ? SmoothingModeAntiAlias : SmoothingModeNone);
    m_graphics.SetPixelOffsetMode(smooth ? PixelOffsetModeHalf : PixelOffsetModeNone);
}

void Win32MapCanvas::Draw(const FilledPolygons& polygons) {
    // All rings share one path, filled once, so a translucent colour does not darken where rings
    // overlap. Under the winding rule overlapping rings of the same direction stay filled, while
    // an inner ring running the opposite way cuts a hole.
    GraphicsPath path(FillModeWinding);
    for (const auto& ring : polygons.rings) {
        if (ring.size() < 3)
            continue;
        const std::vector<PointF> points = ToPoints(ring);
        path.AddPolygon(points.data(), static_cast<INT>(points.size()));
    }
    Smooth(polygons.smooth);
    SolidBrush brush(ToColor(polygons.fill));
    m_graphics.FillPath(&brush, &path);
    if (polygons.outline)
        m_graphics.DrawPath(ToPen(*polygons.outline).get(), &path);
}

void Win32MapCanvas::Draw(const Polylines& lines) {
    Smooth(lines.smooth);
    const auto pen = ToPen(lines.stroke);
    for (const auto& line : lines.lines) {
        // A single point makes no line, and an empty one has no points to hand over.
        if (line.size() < 2)
            continue;
        const std::vector<PointF> points = ToPoints(line);
        if (lines.closed)
            m_graphics.DrawPolygon(pen.get(), points.data(), static_cast<INT>(points.size()));
        else
            m_graphics.DrawLines(pen.get(), points.data(), static_cast<INT>(points.size()));
    }
}

void Win32MapCanvas::Draw(const Rectangle& rectangle) {
    Smooth(rectangle.smooth);
    const RectF rect = ToRect(rectangle.rect);
    if (rectangle.fill) {
        SolidBrush brush(ToColor(*rectangle.fill));
        m_graphics.FillRectangle(&brush, rect);
    }
    // The pen is centred on the edge, so an outline 2 wide reaches 1 pixel outside the rectangle
    // and covers 1 pixel of the fill.
    if (rectangle.outline)
        m_graphics.DrawRectangle(ToPen(*rectangle.outline).get(), rect);
}

void Win32MapCanvas::Draw(const Dot& dot) {
    Smooth(true);
    const auto r = static_cast<REAL>(dot.radius);
    // The ellipse is given by its bounding box: radius 4 about (10, 10) is the box at (6, 6), 8 by
    // 8.
    const RectF rect(static_cast<REAL>(dot.centre.x) - r, static_cast<REAL>(dot.centre.y) - r,
                     2 * r, 2 * r);
    SolidBrush brush(ToColor(dot.fill));
    m_graphics.FillEllipse(&brush, rect);
    m_graphics.DrawEllipse(ToPen(dot.outline).get(), rect);
}

void Win32MapCanvas::Draw(const Text& text) {
    const std::wstring wide = WideText(text.text);
    // Family() dereferences the pointer unchecked, so this test must come before it.
    if (wide.empty() || !m_metrics.HasFamily())
        return;
    const INT fontStyle = Win32MapTextMetrics::FontStyleOf(text.style);
    const float em = m_metrics.EmPixels(text.style);
    const FontFamily& family = m_metrics.Family();
    // DrawString places text by its top, while the caller gives the baseline: with a baseline at
    // 100 and an ascent of 9 the text starts at 91.
    const double ascent = em * family.GetCellAscent(fontStyle) / family.GetEmHeight(fontStyle);
    Font font(&family, em, fontStyle, UnitPixel);
    const PointF origin(static_cast<REAL>(text.baseline.x),
                        static_cast<REAL>(text.baseline.y - ascent));
    const auto length = static_cast<INT>(wide.size());
    m_graphics.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    if (text.haloWidth > 0) {
        // The halo is the text itself drawn round the glyphs' place at half its width, so the
        // letters keep their hinting (a stroked outline of them would not).
        SolidBrush halo(ToColor(text.halo));
        const double reach = text.haloWidth / 2;
        // Twelve copies, 30 degrees apart: a halo 4 wide shifts them by 2 pixels, first to (2, 0),
        // then to about (1.73, 1).
        for (int step = 0; step < 12; ++step) {
            const double angle = step * 3.14159265358979 / 6;
            const PointF at(origin.X + static_cast<REAL>(reach * std::cos(angle)),
                            origin.Y + static_cast<REAL>(reach * std::sin(angle)));
            m_graphics.DrawString(wide.c_str(), length, &font, at, &TypographicFormat(), &halo);
        }
    }
    // Drawn last, or the halo's copies would cover the letters.
    SolidBrush fill(ToColor(text.colour));
    m_graphics.DrawString(wide.c_str(), length, &font, origin, &TypographicFormat(), &fill);
}

void Win32MapCanvas::Draw(const Picture& picture) {
    const CellImage& image = *picture.image;
    if (image.width <= 0 || image.height <= 0)
        return;
    // GDI+ keeps straight-alpha pixels as BGRA.
    std::vector<std::uint8_t> bgra(image.rgba.size());
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        bgra[i] = image.rgba[i + 2];
        bgra[i + 1] = image.rgba[i + 1];
        bgra[i + 2] = image.rgba[i];
        bgra[i + 3] = image.rgba[i + 3];
    }
    // The bitmap reads these pixels in place rather than copying them, so the vector has to live
    // until DrawImage returns. Rows are packed, width * 4 bytes each, so the image must supply
    // width * height * 4 bytes.
    Bitmap bitmap(image.width, image.height, image.width * 4, PixelFormat32bppARGB, bgra.data());
    m_graphics.SetInterpolationMode(InterpolationModeHighQualityBilinear);
    m_graphics.SetPixelOffsetMode(PixelOffsetModeHalf);
    m_graphics.DrawImage(&bitmap, ToRect(picture.target));
}

void Win32MapCanvas::Draw(const SetClip& clip) {
    // A new rectangle replaces the previous clip instead of intersecting with it, and holds for
    // every later primitive until the next SetClip.
    if (clip.rect)
        m_graphics.SetClip(ToRect(*clip.rect));
    else
        m_graphics.ResetClip();
}

} // namespace platform::win32
