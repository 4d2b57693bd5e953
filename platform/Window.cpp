#include "platform/Window.h"

#include <unordered_map>

namespace platform {
namespace {

// Handles are never reused, so a message for a window that is gone cannot reach a new one.
WindowHandle g_nextHandle = 1;
std::unordered_map<WindowHandle, Window*>& Windows() {
    static std::unordered_map<WindowHandle, Window*> windows;
    return windows;
}

} // namespace

Window::Window() : m_handle(g_nextHandle++) {
    Windows()[m_handle] = this;
}

Window::~Window() {
    Windows().erase(m_handle);
}

Window* FindWindow(WindowHandle handle) {
    auto it = Windows().find(handle);
    return it == Windows().end() ? nullptr : it->second;
}

} // namespace platform
