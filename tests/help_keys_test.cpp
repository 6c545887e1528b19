// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of the accelerator table, as the help panel of the keys, the
// manual page's KEYS and the README's "Keys" name them: every key the
// planner takes is named in each of them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "shell/resources/resources.h"

namespace {

std::string SourceFile(const char* path)
{
    std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* The text from the first line that starts with begin up to the next line
   that starts with end; empty when there is no such line. */
std::string Section(const std::string& text, const std::string& begin, const std::string& end)
{
    const size_t from = text.find("\n" + begin);
    if (from == std::string::npos)
        return "";
    const size_t to = text.find("\n" + end, from + 1);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

/* The text without the font changes of a manual page. */
std::string Plain(std::string text)
{
    for (const char* font : {"\\fR", "\\fB", "\\fI"})
        for (size_t at; (at = text.find(font)) != std::string::npos;)
            text.erase(at, 3);
    return text;
}

/* The name of an accelerator's key, as the menus and the documents write it. */
std::string KeyName(const ACCEL& accel)
{
    static const std::map<USHORT, std::string> virtualKeys = {
        {VK_F1, "F1"},     {VK_PAGEDOWN, "Page Down"}, {VK_PAGEUP, "Page Up"},
        {VK_HOME, "Home"}, {VK_DELETE, "Delete"},
    };
    if (accel.fs & AF_VIRTUALKEY) {
        const auto it = virtualKeys.find(accel.key);
        return it == virtualKeys.end() ? "a key this test cannot name" : it->second;
    }
    return std::string(accel.fs & AF_CONTROL ? "Ctrl+" : "") + static_cast<char>(accel.key);
}

TEST(HelpKeysTest, EveryAcceleratorIsNamedInTheHelpTheManualAndTheReadme)
{
    const std::string help = SourceFile("shell/resources/VORLIX.HLP");
    const std::map<std::string, std::string> documents = {
        {"the help panel of the keys", Section(help, ":panel 202 ", ":panel")},
        {"man vorlix KEYS", Plain(Section(SourceFile("packaging/vorlix.1"), ".SH KEYS", ".SH"))},
        {"README Keys", Section(SourceFile("README.md"), "### Keys", "##")},
    };
    ASSERT_GT(VorlixAccelTable.count, 0);
    for (const auto& [name, text] : documents) {
        ASSERT_FALSE(text.empty()) << name << " is missing";
        for (USHORT i = 0; i < VorlixAccelTable.count; ++i) {
            const std::string key = KeyName(VorlixAccelTable.aaccel[i]);
            EXPECT_NE(text.find(key), std::string::npos) << name << " does not name " << key;
        }
    }
}

} // namespace
