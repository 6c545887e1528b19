// SPDX-License-Identifier: GPL-3.0-or-later
// Keys between Qt and the core: virtual keys by one table used both ways,
// character keys as their character, letters in upper case.
#include <QKeyEvent>

#include "pm/qt/qtbackend.h"

namespace {

struct VirtualKey {
    int qtKey;
    USHORT vk;
};

/* Enter on the main keyboard and on the keypad are one key to the core. */
const VirtualKey VirtualKeys[] = {
    {Qt::Key_Return, VK_ENTER},  {Qt::Key_Enter, VK_ENTER},         {Qt::Key_Escape, VK_ESC},
    {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backspace, VK_BACKSPACE}, {Qt::Key_Up, VK_UP},
    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Left, VK_LEFT},           {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_PageUp, VK_PAGEUP}, {Qt::Key_Home, VK_HOME},           {Qt::Key_PageDown, VK_PAGEDOWN},
    {Qt::Key_F1, VK_F1},         {Qt::Key_F2, VK_F1 + 1},           {Qt::Key_F3, VK_F1 + 2},
    {Qt::Key_F4, VK_F1 + 3},     {Qt::Key_F5, VK_F1 + 4},           {Qt::Key_F6, VK_F1 + 5},
    {Qt::Key_F7, VK_F1 + 6},     {Qt::Key_F8, VK_F1 + 7},           {Qt::Key_F9, VK_F1 + 8},
    {Qt::Key_F10, VK_F10},       {Qt::Key_Delete, VK_DELETE},
};

USHORT ModifierFlags(Qt::KeyboardModifiers modifiers)
{
    USHORT fs = 0;
    if (modifiers & Qt::ShiftModifier)
        fs |= AF_SHIFT;
    if (modifiers & Qt::ControlModifier)
        fs |= AF_CONTROL;
    if (modifiers & Qt::AltModifier)
        fs |= AF_ALT;
    return fs;
}

} // namespace

bool QtTranslateKey(const QKeyEvent* event, USHORT* fs, USHORT* key)
{
    const USHORT modifiers = ModifierFlags(event->modifiers());
    for (const VirtualKey& v : VirtualKeys) {
        if (v.qtKey == event->key()) {
            *fs = AF_VIRTUALKEY | modifiers;
            *key = v.vk;
            return true;
        }
    }
    /* With Ctrl or Alt held the event's text is a control code or empty,
       so letters and digits are taken from the key itself. */
    const int k = event->key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) {
        *fs = AF_CHAR | modifiers;
        *key = (USHORT)k;
        return true;
    }
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isPrint()) {
        *fs = AF_CHAR | modifiers;
        *key = text.at(0).toUpper().unicode();
        return true;
    }
    return false;
}

bool QtKeyEventFor(USHORT fs, USHORT key, int* qtKey, Qt::KeyboardModifiers* modifiers,
                   QString* text)
{
    *modifiers = Qt::NoModifier;
    if (fs & AF_SHIFT)
        *modifiers |= Qt::ShiftModifier;
    if (fs & AF_CONTROL)
        *modifiers |= Qt::ControlModifier;
    if (fs & AF_ALT)
        *modifiers |= Qt::AltModifier;
    text->clear();

    if (fs & AF_VIRTUALKEY) {
        for (const VirtualKey& v : VirtualKeys) {
            if (v.vk == key) {
                *qtKey = v.qtKey;
                return true;
            }
        }
        return false;
    }
    if (fs & AF_CHAR) {
        const QChar c(key);
        *qtKey = c.toUpper().unicode() <= 0xff ? (int)c.toUpper().unicode() : (int)Qt::Key_unknown;
        if (!(fs & (AF_CONTROL | AF_ALT)))
            *text = (fs & AF_SHIFT) ? QString(c.toUpper()) : QString(c.toLower());
        return true;
    }
    return false;
}
