#pragma once
// The window served while the raster of the box is made: how far it has come goes to the
// request's observer, and the window's messages are served often enough for Cancel to feel
// immediate and rarely enough that GDAL would not notice.

#include "app/KestruneDlg.h"

#include <chrono>

class RasterPump {
public:
    explicit RasterPump(CKestruneDlg& dlg) : m_dlg(dlg) {}

    // Told how far the raster has come, 0 to 1; false once Cancel (the quit request the
    // fetch's pump takes) was pressed, and from then on.
    bool operator()(double fraction);
    bool Cancelled() const { return m_cancelled; }

private:
    CKestruneDlg& m_dlg;
    bool m_cancelled = false;
    // The first call serves the window at once: a Cancel pressed as the workers ended counts.
    std::chrono::steady_clock::time_point m_lastPump{};
};
