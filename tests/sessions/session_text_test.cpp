#include "sessions/session_text.h"

#include <gtest/gtest.h>

namespace brimwick::session_text {
namespace {

using Text = std::optional<std::string>;
using Rows = std::initializer_list<std::string>;
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::string kFlags = "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7";  // two flags
const std::string kGermanFlag = "\U0001F1E9\U0001F1EA";
const std::string kAcuteE = "e\u0301";  // e + combining acute: one character
const std::string a79(79, 'a'), a80(80, 'a'), a100(100, 'a'), a159(159, 'a'), a160(160, 'a');

// A row "in|out" or "tool|detail|out"; "~" stands for nothing.
std::vector<Text> fields(const std::string& row) {
    std::vector<Text> out;
    for (std::size_t start = 0, bar = 0; bar != std::string::npos; start = bar + 1) {
        bar = row.find('|', start);
        const auto field = row.substr(start, bar == std::string::npos ? bar : bar - start);
        out.push_back(field == "~" ? Text() : field);
    }
    return out;
}

TEST(SessionTextTest, UrlHostOfAbsoluteUrlsOnly) {
    // clang-format off
    for (const char* row : {
        "https://example.com/path|example.com", "https://example.com|example.com",
        "https://example.com?q=1|example.com", "https://example.com#top|example.com",
        "http://user:secret@docs.example.org:8080/a/b?c#d|docs.example.org",
        "http://a@b@host.example/|host.example", "https://example.com:/x|example.com",
        "HTTPS://Example.COM/|Example.COM", "https://\u4f8b\u3048.jp/|\u4f8b\u3048.jp",
        "https://127.0.0.1:47821/hook|127.0.0.1", "svn+ssh://repo.example/t|repo.example",
        "http://[::1]:47821/hook|::1", "http://[2001:db8::7]/|2001:db8::7",
        "http://user@[fe80::1%25eth0]:80|fe80::1%25eth0", "http://[::1|~", "http://[]/|~",
        "http://[::1]junk/|~", "|~", "example.com/path|~", "file:///etc/passwd|~",
        "mailto:someone@example.com|~", "https:example.com|~", "://example.com|~",
        "1http://example.com|~", "https://user@/path|~", "https://:443/|~",
        "https://exa mple.com/|~", "https://example.com:http/|~", "https://example.com:80:90/|~",
        "https://exa\"mple.com/|~", "https://example.com\\evil.com/|~",
        "https://exam\nple.com/|~"}) {
        // clang-format on
        const auto f = fields(row);
        EXPECT_EQ(urlHost(*f[0]), f.back()) << row;
    }
}

TEST(SessionTextTest, TaskIsTheFirstNonBlankLineCutAt160Characters) {
    // clang-format off
    for (const std::string& row : Rows{
        "  \n\n\t\n  fix the build  \nthen run tests\n|fix the build  ", "go|go", "~|~", "|~",
        "line one\r\nline two|line one", " \n\t\r\n \u3000|~", a160 + "a|" + a160,
        a160 + "|" + a160,
        a159 + kFamily + "b|" + a159 + kFamily, a160 + kFamily + "|" + a160,
        a159 + kFlags + "|" + a159 + kGermanFlag, a159 + kAcuteE + "x|" + a159 + kAcuteE,
        a160 + kAcuteE + "|" + a160}) {
        // clang-format on
        const auto f = fields(row);
        EXPECT_EQ(taskText(f[0]), f[1]) << row;
    }
    std::string emoji;
    for (int i = 0; i < 170; ++i) emoji += kFamily;
    EXPECT_EQ(taskText(emoji)->size(), 160 * kFamily.size());
    EXPECT_EQ(firstNonEmptyLine("\r\n\r\nthree"), "three");
    EXPECT_EQ(firstNonEmptyLine("\n\n"), "");
}

TEST(SessionTextTest, ActivityOfEveryTool) {
    // clang-format off
    for (const std::string& row : Rows{
        "~|ls|~", "Bash|make test|Running make test",
        "Bash|  \n\ncd build\nmake\n|Running cd build",
        "Bash|~|Running a command", "Bash| \n\t |Running a command",
        "Bash|" + a100 + "|Running " + a80,
        "Bash|" + a79 + kFamily + "tail|Running " + a79 + kFamily,
        "Bash|" + a80 + kFamily + "|Running " + a80,
        "Edit|/home/dana/src/weather/main.cpp|Editing main.cpp",
        "Edit|/tmp/" + a100 + "|Editing " + a100,
        "MultiEdit|src/app/|Editing app", "Write|notes.md|Editing notes.md",
        "NotebookEdit|~|Editing files",
        "Read|/etc/hosts|Reading hosts", "NotebookRead|/a/b.ipynb|Reading b.ipynb",
        "Read||Reading files",
        "Grep|TODO\\FIXME|Searching TODO\\FIXME", "Glob|**/*.cpp|Searching **/*.cpp",
        "LS|/home/dana|Searching /home/dana", "Grep|~|Searching the code",
        "Grep|" + a79 + kFlags + "|Searching " + a79 + kGermanFlag,
        "WebFetch|https://docs.example.com/guide?x=1|Fetching docs.example.com",
        "WebFetch|  https://[::1]:8080/  |Fetching ::1",
        "WebFetch|docs.example.com/guide|Fetching a page",
        "WebFetch|~|Fetching a page", "WebSearch|weather api|Searching the web for weather api",
        "WebSearch|" + a79 + kAcuteE + "z|Searching the web for " + a79 + kAcuteE,
        "WebSearch|~|Searching the web", "Task|explore|Running an agent",
        "Agent|~|Running an agent",
        "TodoWrite|x|Planning", "AskUserQuestion|Which one?|Asking you a question",
        "ExitPlanMode|plan|Presenting a plan", "mcp__tracker__create_issue|title|Using tracker",
        "mcp__tracker|~|Using tracker", "mcp___a__b|~|Using a", "mcp__|~|Using a tool",
        "mcp____|~|Using a tool", "CustomTool|anything|Using CustomTool", "bash|ls|Using bash",
        "|~|Using a tool"}) {  // a line is cut at 80 characters, a file name never; names are exact
        // clang-format on
        const auto f = fields(row);
        EXPECT_EQ(activityText(f[0], f[1]), f[2]) << row;
    }
}

TEST(SessionTextTest, StateForTool) {
    for (const char* tool : {"Read", "Grep", "Glob", "LS", "WebSearch", "WebFetch", "NotebookRead"})
        EXPECT_EQ(stateForTool(std::string(tool)), BotState::searching) << tool;
    EXPECT_EQ(stateForTool(std::string("AskUserQuestion")), BotState::question);
    EXPECT_EQ(stateForTool(std::string("ExitPlanMode")), BotState::question);
    for (const Text& tool : {Text("Bash"), Text("read"), Text("mcp__x__y"), Text()})
        EXPECT_EQ(stateForTool(tool), BotState::working);
}

}  // namespace
}  // namespace brimwick::session_text
