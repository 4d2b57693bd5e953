#pragma once
// The map's drawing interface on Windows: text measured in the dialog's own face, every
// primitive drawn with GDI+ into the map's back buffer. Private to the Win32 back end.

#include "platform/MapCanvas.h"
#include "platform/win32/Win32DialogText.h"

// GDI+ needs the COM declarations a lean windows.h leaves out.
#include <objidl.h>

#include <gdiplus.h>

#include <memory>
#include <string>

namespace platform::win32 {

class Win32MapTextMetrics : public MapTextMetrics {
public:
    // `face`: the dialog font's face name; `basePoints` its size; `dpi` the monitor's.
    Win32MapTextMetrics(std::wstring face, double basePoints, UINT dpi);
    double BasePoints() const override { return m_basePoints; }
    TextExtent Measure(std::string_view utf8, const TextStyle& style) const override;

    // False when no face could be found: text is then measured by a guess and not drawn.
    bool HasFamily() const { return m_family != nullptr; }
    const Gdiplus::FontFamily& Family() const { return *m_family; }
    // The em size of a style in pixels, and the font style GDI+ takes for it.
    float EmPixels(const TextStyle& style) const;
    static INT FontStyleOf(const TextStyle& style);

private:
    std::unique_ptr<Gdiplus::FontFamily> m_family;
    double m_basePoints;
    UINT m_dpi;
};

class Win32MapCanvas : public MapCanvas {
public:
    Win32MapCanvas(Gdiplus::Graphics& graphics, const Win32MapTextMetrics& metrics)
        : m_graphics(graphics), m_metrics(metrics) {}
    void Draw(const FilledPolygons& polygons) override;
    void Draw(const Polylines& lines) override;
    void Draw(const Rectangle& rectangle) override;
    void Draw(const Dot& dot) override;
    void Draw(const Text& text) override;
    void Draw(const Picture& picture) override;
    void Draw(const SetClip& clip) override;

private:
    void Smooth(bool smooth);
    Gdiplus::Graphics& m_graphics;
    const Win32MapTextMetrics& m_metrics;
};

} // namespace platform::win32
