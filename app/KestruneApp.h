#pragma once

// The application: runs the main dialog modally; when it ends, the program ends.
class CKestruneApp {
public:
    CKestruneApp() = default;
    ~CKestruneApp();
    // Returns false, so that the caller ends the program rather than enter a loop of its own.
    bool InitInstance();
};
