#pragma once
// A window of the layer: something with a handle that messages can be dispatched to.

#include "platform/Message.h"

namespace platform {

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowHandle GetSafeHwnd() const { return m_handle; }

    // Serves one dispatched message.
    virtual void WindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

private:
    WindowHandle m_handle;
};

// The live window with that handle, or nullptr. UI thread only.
Window* FindWindow(WindowHandle handle);

} // namespace platform
