#include "sessions/session_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace brimwick::session_text {
namespace {

const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::string kFlags = "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7";  // two flags
const std::string kGermanFlag = "\U0001F1E9\U0001F1EA";
const std::string kAcuteE = "e\u0301";  // e + combining acute: one character

std::string as(std::size_t n) {
    return std::string(n, 'a');
}

TEST(FirstLineTest, SkipsEmptyLinesAndDropsCarriageReturns) {
    EXPECT_EQ(firstNonEmptyLine("\n\nabc\ndef"), "abc");
    EXPECT_EQ(firstNonEmptyLine("one\r\ntwo"), "one");
    EXPECT_EQ(firstNonEmptyLine("\r\n\r\nthree"), "three");
    EXPECT_EQ(firstNonEmptyLine("no break"), "no break");
    EXPECT_EQ(firstNonEmptyLine(""), "");
    EXPECT_EQ(firstNonEmptyLine("\n\n"), "");
}

TEST(UrlHostTest, FindsTheHostOfAbsoluteUrls) {
    EXPECT_EQ(urlHost("https://example.com/path"), "example.com");
    EXPECT_EQ(urlHost("https://example.com"), "example.com");
    EXPECT_EQ(urlHost("https://example.com?q=1"), "example.com");
    EXPECT_EQ(urlHost("https://example.com#top"), "example.com");
    EXPECT_EQ(urlHost("http://user:secret@docs.example.org:8080/a/b?c#d"), "docs.example.org");
    EXPECT_EQ(urlHost("http://a@b@host.example/"), "host.example");
    EXPECT_EQ(urlHost("https://example.com:/x"), "example.com");
    EXPECT_EQ(urlHost("HTTPS://Example.COM/"), "Example.COM");
    EXPECT_EQ(urlHost("https://\u4f8b\u3048.jp/"), "\u4f8b\u3048.jp");
    EXPECT_EQ(urlHost("https://xn--r8jz45g.jp/"), "xn--r8jz45g.jp");
    EXPECT_EQ(urlHost("https://127.0.0.1:47821/hook"), "127.0.0.1");
    EXPECT_EQ(urlHost("svn+ssh://repo.example/trunk"), "repo.example");
}

TEST(UrlHostTest, IPv6LiteralsLoseTheirBrackets) {
    EXPECT_EQ(urlHost("http://[::1]:47821/hook"), "::1");
    EXPECT_EQ(urlHost("http://[2001:db8::7]/"), "2001:db8::7");
    EXPECT_EQ(urlHost("http://user@[fe80::1%25eth0]:80"), "fe80::1%25eth0");
    EXPECT_EQ(urlHost("http://[::1"), std::nullopt);
    EXPECT_EQ(urlHost("http://[]/"), std::nullopt);
    EXPECT_EQ(urlHost("http://[::1]junk/"), std::nullopt);
}

TEST(UrlHostTest, NothingWithoutAHost) {
    EXPECT_EQ(urlHost(""), std::nullopt);
    EXPECT_EQ(urlHost("example.com/path"), std::nullopt);
    EXPECT_EQ(urlHost("not a url at all"), std::nullopt);
    EXPECT_EQ(urlHost("file:///etc/passwd"), std::nullopt);
    EXPECT_EQ(urlHost("mailto:someone@example.com"), std::nullopt);
    EXPECT_EQ(urlHost("https:example.com"), std::nullopt);
    EXPECT_EQ(urlHost("://example.com"), std::nullopt);
    EXPECT_EQ(urlHost("1http://example.com"), std::nullopt);
    EXPECT_EQ(urlHost("https://user@/path"), std::nullopt);
    EXPECT_EQ(urlHost("https://:443/"), std::nullopt);
}

TEST(UrlHostTest, MalformedAuthoritiesAreNotUrls) {
    EXPECT_EQ(urlHost("https://exa mple.com/"), std::nullopt);
    EXPECT_EQ(urlHost("https://example.com:http/"), std::nullopt);
    EXPECT_EQ(urlHost("https://example.com:80:90/"), std::nullopt);
    EXPECT_EQ(urlHost("https://exa\"mple.com/"), std::nullopt);
    EXPECT_EQ(urlHost("https://example.com\\evil.com/"), std::nullopt);
    EXPECT_EQ(urlHost("https://exam\nple.com/"), std::nullopt);
}

TEST(TaskTextTest, FirstNonBlankLineOfThePrompt) {
    EXPECT_EQ(taskText("  \n\n\t\n  fix the build  \nthen run tests\n"), "fix the build  ");
    EXPECT_EQ(taskText("go"), "go");
    EXPECT_EQ(taskText("line one\r\nline two"), "line one");
}

TEST(TaskTextTest, BlankOrAbsentPromptGivesNothing) {
    EXPECT_EQ(taskText(std::nullopt), std::nullopt);
    EXPECT_EQ(taskText(""), std::nullopt);
    EXPECT_EQ(taskText(" \n\t\r\n \u3000"), std::nullopt);
}

TEST(TaskTextTest, CutsAt160CharactersNeverInsideOne) {
    EXPECT_EQ(taskText(as(200)), as(160));
    EXPECT_EQ(taskText(as(160)), as(160));
    EXPECT_EQ(taskText(as(159) + kFamily + "b"), as(159) + kFamily);
    EXPECT_EQ(taskText(as(160) + kFamily), as(160));
    EXPECT_EQ(taskText(as(159) + kFlags), as(159) + kGermanFlag);
    EXPECT_EQ(taskText(as(159) + kAcuteE + "x"), as(159) + kAcuteE);
    EXPECT_EQ(taskText(as(160) + kAcuteE), as(160));
    const auto emojiOnly = taskText([] {
        std::string s;
        for (int i = 0; i < 170; ++i) s += kFamily;
        return s;
    }());
    ASSERT_TRUE(emojiOnly);
    EXPECT_EQ(text::characterCount(*emojiOnly), 160u);
    EXPECT_EQ(emojiOnly->size(), 160 * kFamily.size());
}

struct ActivityRow {
    std::optional<std::string> tool;
    std::optional<std::string> detail;
    std::optional<std::string> expected;
};

TEST(ActivityTextTest, EveryToolRow) {
    const std::vector<ActivityRow> rows = {
        {std::nullopt, "ls", std::nullopt},
        {"Bash", "make test", "Running make test"},
        {"Bash", "  \n\ncd build\nmake\n", "Running cd build"},
        {"Bash", std::nullopt, "Running a command"},
        {"Bash", " \n\t ", "Running a command"},
        {"Edit", "/home/dana/src/weather/main.cpp", "Editing main.cpp"},
        {"MultiEdit", "src/app/", "Editing app"},
        {"Write", "notes.md", "Editing notes.md"},
        {"NotebookEdit", std::nullopt, "Editing files"},
        {"Read", "/etc/hosts", "Reading hosts"},
        {"NotebookRead", "/a/b.ipynb", "Reading b.ipynb"},
        {"Read", "", "Reading files"},
        {"Grep", "TODO|FIXME", "Searching TODO|FIXME"},
        {"Glob", "**/*.cpp", "Searching **/*.cpp"},
        {"LS", "/home/dana", "Searching /home/dana"},
        {"Grep", std::nullopt, "Searching the code"},
        {"WebFetch", "https://docs.example.com/guide?x=1", "Fetching docs.example.com"},
        {"WebFetch", "  https://[::1]:8080/  ", "Fetching ::1"},
        {"WebFetch", "docs.example.com/guide", "Fetching a page"},
        {"WebFetch", std::nullopt, "Fetching a page"},
        {"WebSearch", "weather api", "Searching the web for weather api"},
        {"WebSearch", std::nullopt, "Searching the web"},
        {"Task", "explore", "Running an agent"},
        {"Agent", std::nullopt, "Running an agent"},
        {"TodoWrite", "x", "Planning"},
        {"AskUserQuestion", "Which one?", "Asking you a question"},
        {"ExitPlanMode", "plan", "Presenting a plan"},
        {"mcp__tracker__create_issue", "title", "Using tracker"},
        {"mcp__tracker", std::nullopt, "Using tracker"},
        {"mcp___a__b", std::nullopt, "Using a"},
        {"mcp__", std::nullopt, "Using a tool"},
        {"mcp____", std::nullopt, "Using a tool"},
        {"CustomTool", "anything", "Using CustomTool"},
        {"bash", "ls", "Using bash"},  // names match exactly, case included
        {"", std::nullopt, "Using a tool"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool.value_or("<none>") + " / " + row.detail.value_or("<none>"));
        EXPECT_EQ(activityText(row.tool, row.detail), row.expected);
    }
}

TEST(ActivityTextTest, LinesCutAt80CharactersNeverInsideOne) {
    EXPECT_EQ(activityText("Bash", as(100)), "Running " + as(80));
    EXPECT_EQ(activityText("Bash", as(79) + kFamily + "tail"), "Running " + as(79) + kFamily);
    EXPECT_EQ(activityText("Bash", as(80) + kFamily), "Running " + as(80));
    EXPECT_EQ(activityText("Grep", as(79) + kFlags), "Searching " + as(79) + kGermanFlag);
    EXPECT_EQ(activityText("WebSearch", as(79) + kAcuteE + "z"),
              "Searching the web for " + as(79) + kAcuteE);
    // Only the line is cut; a file name is shown whole.
    EXPECT_EQ(activityText("Edit", "/tmp/" + as(100)), "Editing " + as(100));
}

TEST(StateForToolTest, ReadingAskingAndEverythingElse) {
    for (const char* tool :
         {"Read", "Grep", "Glob", "LS", "WebSearch", "WebFetch", "NotebookRead"}) {
        EXPECT_EQ(stateForTool(std::string(tool)), BotState::searching) << tool;
    }
    EXPECT_EQ(stateForTool(std::string("AskUserQuestion")), BotState::question);
    EXPECT_EQ(stateForTool(std::string("ExitPlanMode")), BotState::question);
    EXPECT_EQ(stateForTool(std::string("Bash")), BotState::working);
    EXPECT_EQ(stateForTool(std::string("read")), BotState::working);
    EXPECT_EQ(stateForTool(std::string("mcp__x__y")), BotState::working);
    EXPECT_EQ(stateForTool(std::nullopt), BotState::working);
}

}  // namespace
}  // namespace brimwick::session_text
