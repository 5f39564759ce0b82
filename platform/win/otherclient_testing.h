// Another X client for the x11 tests (otherclient_xtest.cpp): its own connection to the
// server, as a second program on the desktop would have. Declared without X types, since
// the class library's names clash with Xlib's in one file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::win::test {

class OtherClient {
  public:
    OtherClient();
    ~OtherClient();
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Grabs the key of the X key symbol with exactly the modifier mask on the root window;
    // false when the server refuses (another client holds it).
    bool Grab(unsigned long keysym, std::uint16_t mask);
    void Ungrab(unsigned long keysym, std::uint16_t mask);
    // Presses and releases a key with XTest (for the lock keys: toggles the lock).
    void Tap(unsigned long keysym);
    // The modifier state of the pointer (the lock keys' bits included).
    unsigned ModifierState();
    // The key code that carries the X key symbol in the server's map, or 0.
    unsigned KeyCodeOf(unsigned long keysym);
    // The key symbols of a key code, level by level, and their replacement in the server's
    // map (for every client; put back what was there when done).
    std::vector<unsigned long> KeyLevels(unsigned code);
    void SetKeyLevels(unsigned code, const std::vector<unsigned long>& levels);
    // The top-level window with this title (WM_NAME), or 0.
    unsigned long FindWindow(const std::string& title);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qm::win::test
