// The report page: every name escaped, one bar pair per routine in each
// chart, nothing fetched; and in a real headless browser, the page loads
// with no console message and draws the bars.
#include "thorough/HtmlReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef THREADS_TEST_QT
#include <QColor>
#include <QImage>
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using thorough::ReportPage;
using thorough::RoutineFigures;
using thorough::Throughput;

// The counts in the tests below rest on these four routines. Left and lrTrim have an entry in the
// first list of messages, Soundex one in the second, and Bytes has no reference figures. The
// markup in the path and in the Soundex name, the control byte and the lone byte 0xE9 are there
// for the escaping test.
ReportPage samplePage()
{
    ReportPage page;
    page.library = "/opt/lib/<mine>.so";
    page.reference = "/usr/lib/libtarnwell.so";
    page.threads = 10;
    page.summary = "4 routines: 2 ok, 2 faulty";
    page.routines = {
        {"Left", 4120, {"Left: 2,955 of 24,000 answers changed under 10 threads, e.g. Left('Hello world', 3) gave 'Hello w' instead of 'Hel'"}, {},
         Throughput{2.0e6, 3.5e6}, Throughput{2.1e6, 3.9e6}, 0.0},
        {"lrTrim", 900, {"lrTrim keeps about 4,096 bytes per call"}, {}, Throughput{1.0e6, 1.9e6}, Throughput{1.1e6, 2.0e6}, 4096.0},
        {"Soundex<b>&\"'", 12, {}, {"slow"}, Throughput{1000, 1900}, Throughput{1.0e6, 1.9e6}, 0.0},
        {"Bytes\x01\xe9", 1, {}, {}, Throughput{5.0e5, 5.1e5}, std::nullopt, std::nullopt},
    };
    return page;
}

std::string pageText(const ReportPage& page)
{
    // The stream overload is used here; the overload that takes a string writes to a file of that
    // path.
    std::ostringstream out;
    thorough::writeHtmlReport(page, out);
    return out.str();
}

// The search goes on behind each match, so matches do not overlap. `what` must not be empty: the
// search would then stay where it is and never end.
std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

TEST(HtmlReport, EscapesEveryNameAndMessage)
{
    const std::string html = pageText(samplePage());
    // Each name is looked for twice, raw and escaped. The raw form missing would prove little
    // alone, since a page that dropped the name would pass too.
    EXPECT_EQ(html.find("<mine>"), std::string::npos);
    EXPECT_NE(html.find("/opt/lib/&lt;mine&gt;.so"), std::string::npos);
    EXPECT_EQ(html.find("Soundex<b>"), std::string::npos);
    EXPECT_NE(html.find("Soundex&lt;b&gt;&amp;&quot;&#39;"), std::string::npos);
    EXPECT_NE(html.find("Left(&#39;Hello world&#39;, 3)"), std::string::npos);
    // A control byte is shown, a byte that is not UTF-8 read as Latin-1.
    EXPECT_NE(html.find("Bytes\\x01&#xe9;"), std::string::npos);
}

TEST(HtmlReport, HasOneBarPairPerRoutineInEachChart)
{
    const std::string html = pageText(samplePage());
    // Four routines in each of two charts make 8 pairs, and a routine without a reference still
    // gets its pair.
    EXPECT_EQ(countOf(html, "<g class=\"pair\""), 8u);
    // The pattern has no closing quote, so it takes in the class "lib" as well as "lib warned".
    EXPECT_EQ(countOf(html, "<rect class=\"lib"), 8u + 1);  // and the legend's
    EXPECT_EQ(countOf(html, "<rect class=\"ref\" x="), 8u); // one without a reference is empty
    // Only Soundex carries a warning, and its bar is marked in both charts.
    EXPECT_EQ(countOf(html, "<rect class=\"lib warned\""), 2u);
    // The rows are those of Left and lrTrim, which have a message in the first list; the Soundex
    // row below counts as a warning.
    EXPECT_EQ(countOf(html, "<tr class=\"fault\">"), 2u);
    EXPECT_EQ(countOf(html, "<tr class=\"warning\">"), 1u);
    EXPECT_NE(html.find("<td>4,096</td>"), std::string::npos);
    EXPECT_NE(html.find("Calls per second on 10 threads"), std::string::npos);
}

TEST(HtmlReport, FetchesNothing)
{
    const std::string html = pageText(samplePage());
    // These are the ways by which markup or a style sheet names something to load: scripts,
    // sources, links, imports and url().
    for (const char* fetching : {"<script", "src=", "href=", "@import", "url("})
        EXPECT_EQ(html.find(fetching), std::string::npos) << fetching;
}

TEST(HtmlReport, WithoutSpeedFiguresHasTheTableAndNoChart)
{
    ReportPage page = samplePage();
    // The reference figures stay in place, so this also shows that they alone do not bring up a
    // chart.
    for (RoutineFigures& routine : page.routines)
        routine.library.reset();
    const std::string html = pageText(page);
    EXPECT_EQ(countOf(html, "<svg xmlns"), 0u);
    // The unfinished pattern matches a row of whatever class, so 4 means that every routine kept
    // its row.
    EXPECT_EQ(countOf(html, "<tr class="), 4u);
}

// ---- in a real browser ----------------------------------------------------

std::string browser()
{
    // The whole PATH is searched for the first name before the second is tried.
    for (const char* name : {"chromium", "chromium-browser"}) {
        // A stream cannot be built from a null pointer, hence the fallback for an environment
        // without PATH.
        std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin");
        for (std::string dir; std::getline(path, dir, ':');)
            if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
                return dir + "/" + name;
    }
    // An empty answer means that no browser was found, and the fixture skips its tests on it.
    return {};
}

// Runs the browser with its output in files; false when it did not end in time.
bool runBrowser(std::vector<std::string> args, const fs::path& out, const fs::path& err)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Both streams go to files and not to pipes, so the browser cannot block on a full pipe while
    // the loop below only polls for its end.
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers lead into the strings of `args`, which must stay unchanged until the spawn.
    // Taking `args` by value gives text that may be handed over as char*.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be the full path that
    // browser() returns. It hands back an error number, with 0 for success.
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int status = 0;
    // With WNOHANG the call gives 0 as long as the child runs, which keeps the loop free to look
    // at the deadline.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child is still waited for, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An end by a signal counts as a failure, just as an exit code other than 0 does.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string contents(const fs::path& file)
{
    // A file that cannot be opened reads as an empty string, so a failed run can still print its
    // log.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InBrowser : public testing::Test {
protected:
    void SetUp() override
    {
        program_ = browser();
        if (program_.empty())
            GTEST_SKIP() << "chromium is not installed (Debian package 'chromium'): the page is not tried in a browser";
        char pattern[] = "/tmp/report-browser-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        page_ = dir_ / "report.html";
        std::ofstream(page_) << thorough::htmlReport(samplePage());
    }
    void TearDown() override
    {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // The browser's fixed flags: no profile, no network of its own, no
    // sandbox only where it cannot have one (as root).
    bool open(const std::vector<std::string>& extra, const std::string& name)
    {
        // The name keeps the profile and the two output files of one run apart from those of
        // another in the same directory.
        std::vector<std::string> args = {program_, "--headless", "--disable-gpu", "--no-first-run",
                                         "--disable-background-networking", "--disable-component-update",
                                         "--disable-sync", "--user-data-dir=" + (dir_ / ("profile-" + name)).string(),
                                         "--enable-logging=stderr", "--v=0"};
        if (geteuid() == 0)
            args.push_back("--no-sandbox");
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("file://" + page_.string());
        return runBrowser(args, dir_ / (name + ".out"), dir_ / (name + ".err"));
    }

    std::string program_;
    fs::path dir_, page_;
};

TEST_F(InBrowser, LoadsWithoutAnyConsoleMessageAndBuildsEveryBar)
{
    // --dump-dom prints the document as it stands after loading, so it lands in dom.out while the
    // log goes to dom.err.
    ASSERT_TRUE(open({"--dump-dom"}, "dom")) << contents(dir_ / "dom.err");
    const std::string dom = contents(dir_ / "dom.out");
    const std::string log = contents(dir_ / "dom.err");
    // A blocked fetch or a script error is a console message.
    EXPECT_EQ(log.find(":CONSOLE"), std::string::npos) << log;
    EXPECT_EQ(countOf(dom, "<g class=\"pair\""), 8u);
    // The same 8 bars and one in the legend as in the written text: the browser's parser has
    // dropped or moved none out of the count.
    EXPECT_EQ(countOf(dom, "<rect class=\"lib"), 9u);
    EXPECT_EQ(countOf(dom, "<tr class="), 4u);
}

TEST_F(InBrowser, DrawsOneBarPairPerRoutine)
{
    const fs::path shot = dir_ / "shot.png";
    ASSERT_TRUE(open({"--screenshot=" + shot.string(), "--window-size=1400,1400", "--hide-scrollbars"}, "shot"))
        << contents(dir_ / "shot.err");
    ASSERT_TRUE(fs::exists(shot));
#ifdef THREADS_TEST_QT
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    // Down a column just inside the left edge of the first chart's bars:
    // one run of the library's colour and one of the reference's per drawn
    // bar, each as tall as a bar (the smoothed edges of letters are shorter).
    // The second chart stands beside it.
    const auto runsOf = [&](QColor colour) {
        int runs = 0, length = 0;
        // The loop goes one row past the image and reads white there, so a run that touches the
        // lower edge is closed and counted too.
        for (int y = 0; y <= image.height(); ++y) {
            const QColor pixel = y < image.height() ? image.pixelColor(176, y) : QColor(Qt::white);
            const bool here = std::abs(pixel.red() - colour.red()) < 4 && std::abs(pixel.green() - colour.green()) < 4
                              && std::abs(pixel.blue() - colour.blue()) < 4;
            if (here) {
                ++length;
            } else {
                // The comparison adds 1 or 0: a run of 6 rows counts, one of 5 does not.
                runs += length >= 6;
                length = 0;
            }
        }
        return runs;
    };
    // A bar with a warning has a class of its own, so two colours are summed: three plain bars and
    // one warned make the four routines.
    EXPECT_EQ(runsOf(QColor(0x3b, 0x6f, 0xb6)) + runsOf(QColor(0xd9, 0x82, 0x2b)), 4);
    // Bytes has no reference figures, so only three of the four routines draw this bar.
    EXPECT_EQ(runsOf(QColor(0xa8, 0xa8, 0xa8)), 3);
#else
    // Without Qt the pixels cannot be read, and only the size of the picture is tested.
    EXPECT_GT(fs::file_size(shot), 10000u);
#endif
}

} // namespace
