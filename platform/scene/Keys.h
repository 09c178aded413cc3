#pragma once
// The key codes an effect window's key handler receives (EffectView maps Qt's
// keys to them): these keys by their virtual-key code, any other key by its
// own code.

namespace orb {

enum KeyCode : int {
    vkBack = 8,
    vkTab = 9,
    vkReturn = 13,
    vkEscape = 27,
};

} // namespace orb
