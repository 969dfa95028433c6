// The real executable on the real game's data file, each run under an X server of its own, with
// one way the platform can fail a running game brought about at a seeded moment: from the start of
// the process, in the read of the data file, while the window is made, while the chunks load, or
// in play at a seeded frame the game captures. Each run must end as its failure's row says (exit
// code and line), with no crash report, no sanitizer report, none of Xlib's own fatal lines, no
// core and no process of its group left. The runs of a row that one worker makes in turn share
// its X server until a run's failure ends it.
// ZOROVE_PLATFORM_FAULT_RUNS sets the moments per failure (20), ZOROVE_PLATFORM_FAULT_SEED the
// seed (1) and ZOROVE_PLATFORM_FAULT_JOBS the runs at once (3); scripts/platform-faults runs more.
#include "private_display.h"
#include "spawned_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kCloseLine = "###game_end###254\n";
constexpr const char* kPlayLine = "Entering main loop.\n";
constexpr milliseconds kPoll{2};
// Longest a run may take to reach a moment or to end: minutes under the sanitizers on a loaded
// machine, never reached by a run that works.
constexpr milliseconds kLongest{std::chrono::minutes(2)};
// The frames of play a moment in play falls in: two and a half seconds at the game's pace. Each
// run captures one seeded frame of them and says so, which places a moment in play and shows a
// game that had to go on past its failure did.
constexpr int kPlayFrames = 150;
constexpr const char* kCapturedLine = "Frame capture: frame ";

// A moment: the line of the run's output it follows, and the longest wait after that line.
struct MomentMark {
    const char* line;
    int longestDelay;
};

constexpr MomentMark kStart{"", 400};
// The runner's first line, printed once it has taken the signals: one that comes before that
// meets the process before its code runs, and has its default action there as in any program.
constexpr MomentMark kBanner{"Kiwa Games Zorove", 40};
constexpr MomentMark kRead{"Reading File ", 15};
constexpr MomentMark kWindow{"CreateWindowEx\n", 120};
constexpr MomentMark kChunks{"LoadGameData()\n", 250};
// At the seeded frame of play, as its capture is written.
constexpr MomentMark kPlay{kCapturedLine, 0};
// The disk audio driver's line once its file is open.
constexpr MomentMark kAudioOpen{"Writing to file [", 250};

// Where in the run a moment landed, read off the lines printed by then.
constexpr std::array<const char*, 5> kStageLines{"Reading File ", "Loaded File ", "CreateWindowEx\n", "LoadGameData()\n",
                                                 kPlayLine};
constexpr std::array<const char*, 6> kStageNames{"before the read", "in the read",     "after the read",
                                                 "at the window",   "in the chunks",   "in play"};

size_t StageOf(const std::string& output)
{
    size_t stage = 0;
    while (stage < kStageLines.size() && output.find(kStageLines[stage]) != std::string::npos) ++stage;
    return stage;
}

// How a run ended.
enum Ending : unsigned {
    Closed = 1,       // exit code 0 and the close's line
    RanOn = 2,        // still playing after the failure; then closed by SIGTERM as above
    DisplayLost = 4,  // exit code 1 and the runner's line naming the display
    NoGlWindow = 8,   // exit code 1, the OpenGL 3.3 window's line and "Failed to create mainwindow"
    GameUnread = 16,  // exit code 1 and the line saying the data file could not be read
};

std::string EndingName(unsigned ending)
{
    switch (ending) {
    case Closed: return "closed";
    case RanOn: return "ran on";
    case DisplayLost: return "display lost";
    case NoGlWindow: return "no OpenGL window";
    case GameUnread: return "game unread";
    default: return "none";
    }
}

// What the failure is and how it comes.
enum class Fault {
    None,
    Sigterm,
    Sigint,
    Sighup,
    Sigpipe,
    EndServer,
    KillClient,
    DestroyWindow,
    EndAudioReader,
    EndOutputReader,
    RemoveDataFile,
    TruncateDataFile
};

// Where the game's sound goes.
enum class Audio { Dummy, UnknownDriver, UnopenableFile, FullDevice, Fifo };

struct FaultRow {
    const char* name;
    Fault fault;
    // The marks the moments follow, in turn.
    std::vector<MomentMark> marks;
    unsigned endings;
    const char* screen = "1280x1024x24";
    bool glx = true;
    // MESA_GL_VERSION_OVERRIDE: a driver that offers less than OpenGL 3.3.
    const char* glVersion = nullptr;
    // The display's server ended before the game starts.
    bool noServer = false;
    Audio audio = Audio::Dummy;
    // The game's standard output goes to a pipe the test reads (and stops reading).
    bool outputPiped = false;
    // A line the output must hold once the game is in play.
    const char* playLine = nullptr;
};

const std::vector<MomentMark> kEveryMoment{kStart, kRead, kWindow, kChunks, kPlay};
const std::vector<MomentMark> kEverySignalMoment{kBanner, kRead, kWindow, kChunks, kPlay};
const std::vector<MomentMark> kWindowMoments{kWindow, kChunks, kPlay};
const std::vector<MomentMark> kOnce{kStart};

// A signal or a broken pipe may land before the window exists: the close it asks for is taken
// when the window does, so every one of these ends as a close does.
const FaultRow kFaultRows[] = {
    {"XServerEnds", Fault::EndServer, kEveryMoment, DisplayLost},
    {"XServerDropsTheClient", Fault::KillClient, kWindowMoments, DisplayLost},
    {"WindowDestroyedByAnotherClient", Fault::DestroyWindow, kWindowMoments, Closed | DisplayLost},
    {"NoDisplayServer", Fault::None, kOnce, DisplayLost, "1280x1024x24", true, nullptr, true},
    {"DisplayWithoutGlx", Fault::None, kOnce, NoGlWindow, "1280x1024x24", false},
    {"EightBitDisplay", Fault::None, kOnce, NoGlWindow, "1024x768x8"},
    {"NoOpenGl33Context", Fault::None, kOnce, NoGlWindow, "1280x1024x24", true, "3.0"},
    {"AudioDriverUnknown", Fault::Sigterm, kEverySignalMoment, Closed, "1280x1024x24", true, nullptr, false,
     Audio::UnknownDriver, false, "Could not initialize audio output device."},
    {"AudioDeviceUnopenable", Fault::Sigterm, kEverySignalMoment, Closed, "1280x1024x24", true, nullptr, false,
     Audio::UnopenableFile, false, "Could not initialize audio output device."},
    {"AudioDeviceFailsEveryWrite", Fault::Sigterm, kEverySignalMoment, Closed, "1280x1024x24", true, nullptr, false,
     Audio::FullDevice},
    {"AudioDeviceGoesAway", Fault::EndAudioReader, {kAudioOpen, kPlay}, RanOn, "1280x1024x24", true, nullptr, false,
     Audio::Fifo},
    {"Sigterm", Fault::Sigterm, kEverySignalMoment, Closed},
    {"Sigint", Fault::Sigint, kEverySignalMoment, Closed},
    {"Sighup", Fault::Sighup, kEverySignalMoment, Closed},
    {"Sigpipe", Fault::Sigpipe, kEverySignalMoment, RanOn},
    {"OutputReaderGoesAway", Fault::EndOutputReader, kEverySignalMoment, RanOn, "1280x1024x24", true, nullptr, false,
     Audio::Dummy, true},
    {"DataFileRemoved", Fault::RemoveDataFile, kEveryMoment, RanOn | GameUnread},
    {"DataFileTruncated", Fault::TruncateDataFile, kEveryMoment, RanOn | GameUnread},
};

int FaultSetting(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

std::vector<std::string> OutputLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line of the runner's own (not Xlib's) that names the display: ":1" and not ":12".
bool NamesDisplay(const std::string& output, const std::string& display)
{
    for (const std::string& line : OutputLines(output)) {
        if (line.rfind("X11: ", 0) != 0 && line.rfind("SDL: ", 0) != 0) continue;
        for (size_t at = line.find(display); at != std::string::npos; at = line.find(display, at + 1)) {
            const size_t after = at + display.size();
            if (after == line.size() || !std::isdigit(static_cast<unsigned char>(line[after]))) return true;
        }
    }
    return false;
}

// Keeps reading a pipe or fifo and writing what comes to a file, until stopped; stopping closes
// the reading end, so the writer meets a reader that went away.
class Drain {
public:
    Drain(int from, int to) : from_(from), to_(to), thread_([this] { Run(); }) {}
    ~Drain() { Stop(); }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run()
    {
        char buffer[65536];
        while (!stop_) {
            pollfd ready{from_, POLLIN, 0};
            if (poll(&ready, 1, 5) != 1) continue;
            const ssize_t got = read(from_, buffer, sizeof buffer);
            if (got > 0 && to_ >= 0 && write(to_, buffer, size_t(got)) != got) break;
            if (got <= 0) std::this_thread::sleep_for(milliseconds(5));
        }
        close(from_);
    }

    int from_;
    int to_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The X server a worker's runs of one row take in turn: starting one costs about half what
// starting the game does, so a new one is started only once a run's failure (or its row, which
// wants none) has ended the last.
class RowDisplay {
public:
    explicit RowDisplay(const FaultRow& row) : row_(row) {}

    // A running server, or one whose name is empty when Xvfb did not start.
    PrivateDisplay& Take()
    {
        if (!display_ || !display_->Running()) {
            display_.reset();
            display_ = std::make_unique<PrivateDisplay>(folder_, row_.screen, row_.glx);
        }
        return *display_;
    }

private:
    const FaultRow& row_;
    const TempFolder folder_{"platform_fault_display"};
    std::unique_ptr<PrivateDisplay> display_;
};

// What one run showed.
struct RunReport {
    std::string moment;
    std::string stage;
    unsigned ending = 0;
    std::string failure;
    std::string output;
};

class FaultRun {
public:
    FaultRun(const FaultRow& row, uint32_t seed, RowDisplay& displays) : row_(row), displays_(displays), random_(seed) {}
    FaultRun(const FaultRun&) = delete;
    FaultRun& operator=(const FaultRun&) = delete;

    // The game goes first, then the readers that write into its output file.
    ~FaultRun()
    {
        game_.reset();
        outputReader_.reset();
        audioReader_.reset();
        if (outputFd_ >= 0) close(outputFd_);
        if (outputRead_ >= 0) close(outputRead_);
    }

    RunReport Run(size_t index)
    {
        RunReport report;
        const MomentMark mark = row_.marks[index % row_.marks.size()];
        const int delay = int(random_() % uint32_t(mark.longestDelay + 1));
        capturedFrame_ = 1 + int(random_() % uint32_t(kPlayFrames));
        std::string line = mark.line[0] != 0 ? mark.line : "the start";
        if (line.back() == '\n') line.pop_back();
        report.moment = std::string_view(mark.line) == kCapturedLine ? "frame " + std::to_string(capturedFrame_)
                                                   : "\"" + line + "\" +" + std::to_string(delay) + " ms";
        report.failure = Prepare();
        if (report.failure.empty()) report.failure = Play(mark, delay, report);
        if (report.failure.empty()) report.failure = Check(report.ending);
        report.output = Output();
        return report;
    }

private:
    std::string Prepare()
    {
        display_ = &displays_.Take();
        if (display_->Name().empty()) return "Xvfb did not start:\n" + display_->ServerLines();
        if (row_.noServer) display_->End();
        gamePath_ = ZOROVE_GAME_DATA;
        if (row_.fault == Fault::RemoveDataFile || row_.fault == Fault::TruncateDataFile) {
            gamePath_ = folder_ / "game.win";
            std::filesystem::copy_file(ZOROVE_GAME_DATA, gamePath_);
        }
        gameSize_ = std::filesystem::file_size(gamePath_);

        // The frames of play come as fast as the machine plays them: the frame clock steps.
        std::vector<std::pair<std::string, std::string>> set{{"DISPLAY", display_->Name()},
                                                             {"XDG_DATA_HOME", (folder_ / "data").string()},
                                                             {"ZOROVE_CAPTURE_FRAME", std::to_string(capturedFrame_) + ":" +
                                                                                          CapturePath().string()},
                                                             {"ZOROVE_STEPPED_CLOCK", "1"}};
        // Under the address sanitizer the GL driver's own allocations show up as leaks of a
        // module unloaded at exit; the runner's leaks are the in-process tests' job.
        const char* asan = std::getenv("ASAN_OPTIONS");
        set.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0");
        if (row_.glVersion != nullptr) set.emplace_back("MESA_GL_VERSION_OVERRIDE", row_.glVersion);
        AddAudio(set);
        const std::vector<std::string> environment = ChangedEnvironment(
            {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}, set);

        const int out = open((folder_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        int standardOutput = out;
        int piped[2] = {-1, -1};
        if (row_.outputPiped && pipe2(piped, O_CLOEXEC) == 0) {
            standardOutput = piped[1];
            outputReader_ = std::make_unique<Drain>(piped[0], out);
        }
        game_ = std::make_unique<SpawnedProcess>(
            SpawnRequest{.arguments = {ZOROVE_EXECUTABLE, "-game", gamePath_.string()},
                         .environment = environment,
                         .folder = folder_,
                         .descriptors = {{1, standardOutput}, {2, out}},
                         .pending = {}});
        if (piped[1] >= 0) close(piped[1]);
        outputFd_ = out;
        outputRead_ = open((folder_ / "out.txt").c_str(), O_RDONLY | O_CLOEXEC);
        return game_->Started() ? "" : "the executable did not start";
    }

    void AddAudio(std::vector<std::pair<std::string, std::string>>& set)
    {
        switch (row_.audio) {
        case Audio::Dummy: set.emplace_back("SDL_AUDIODRIVER", "dummy"); break;
        case Audio::UnknownDriver: set.emplace_back("SDL_AUDIODRIVER", "zorove_no_such_driver"); break;
        case Audio::UnopenableFile:
            set.emplace_back("SDL_AUDIODRIVER", "disk");
            set.emplace_back("SDL_DISKAUDIOFILE", (folder_ / "no folder" / "audio.raw").string());
            break;
        case Audio::FullDevice:
            set.emplace_back("SDL_AUDIODRIVER", "disk");
            set.emplace_back("SDL_DISKAUDIOFILE", "/dev/full");
            break;
        case Audio::Fifo: {
            const std::filesystem::path fifo = folder_ / "audio.fifo";
            mkfifo(fifo.c_str(), 0600);
            // Open before the game, so the driver's open finds a reader and does not block.
            audioReader_ = std::make_unique<Drain>(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), -1);
            set.emplace_back("SDL_AUDIODRIVER", "disk");
            set.emplace_back("SDL_DISKAUDIOFILE", fifo.string());
            break;
        }
        }
    }

    // The game's output so far; each look reads only what came since the last, as the test looks
    // every few milliseconds.
    const std::string& Output()
    {
        char buffer[65536];
        for (ssize_t got; outputRead_ >= 0 && (got = read(outputRead_, buffer, sizeof buffer)) > 0;)
            output_.append(buffer, size_t(got));
        return output_;
    }

    std::filesystem::path CapturePath() const { return folder_ / "frame.pam"; }

    // The game reached its captured frame of play: it says so, or, its output going nowhere, the
    // capture's file shows it.
    bool Captured()
    {
        return Output().find(kCapturedLine) != std::string::npos || (row_.outputPiped && std::filesystem::exists(CapturePath()));
    }

    // Brings the failure at the moment and sees the run to its end.
    std::string Play(const MomentMark& mark, int delay, RunReport& report)
    {
        const auto until = steady_clock::now() + kLongest;
        while (game_->Running() && Output().find(mark.line) == std::string::npos) {
            if (steady_clock::now() >= until) return std::string("never printed \"") + mark.line + "\"";
            std::this_thread::sleep_for(kPoll);
        }
        std::this_thread::sleep_for(milliseconds(delay));
        report.stage = kStageNames[StageOf(Output())];
        if (game_->Running()) {
            const std::string failure = Bring();
            if (!failure.empty()) return failure;
        }
        const auto broughtAt = steady_clock::now();
        while (game_->Running() && steady_clock::now() < broughtAt + kLongest) {
            // Past its failure, or at it for a failure in play: the close it is asked for next is
            // taken in a frame after the failure.
            if ((row_.endings & RanOn) != 0 && Captured()) return CloseRunningGame(report);
            std::this_thread::sleep_for(kPoll);
        }
        if (game_->Running()) return "still running two minutes after the failure";
        report.ending = Ended();
        return "";
    }

    std::string Bring()
    {
        switch (row_.fault) {
        case Fault::None: break;
        case Fault::Sigterm: game_->Signal(SIGTERM); break;
        case Fault::Sigint: game_->Signal(SIGINT); break;
        case Fault::Sighup: game_->Signal(SIGHUP); break;
        case Fault::Sigpipe: game_->Signal(SIGPIPE); break;
        case Fault::EndServer: display_->End(); break;
        case Fault::KillClient: return OnTheWindow("windowkill");
        case Fault::DestroyWindow: return OnTheWindow("windowclose");
        case Fault::EndAudioReader: audioReader_->Stop(); break;
        case Fault::EndOutputReader: outputReader_->Stop(); break;
        case Fault::RemoveDataFile: std::filesystem::remove(gamePath_); break;
        case Fault::TruncateDataFile: std::filesystem::resize_file(gamePath_, random_() % gameSize_); break;
        }
        return "";
    }

    // Another client's request on the game's window, as soon as the window exists; none when the
    // game ends first.
    std::string OnTheWindow(const char* command)
    {
        const auto going = [this] { return game_->Running(); };
        const std::optional<std::string> found =
            display_->Xdotool({"search", "--sync", "--pid", std::to_string(game_->Pid())}, going);
        std::string window;
        if (found) std::istringstream(*found) >> window;
        if (window.empty()) return game_->Running() ? "xdotool found no window of the game" : "";
        display_->Xdotool({command, window}, going);
        return "";
    }

    // The game went on after the failure, as it must: a SIGTERM now ends it as a close does.
    std::string CloseRunningGame(RunReport& report)
    {
        game_->Signal(SIGTERM);
        if (!game_->Wait(kLongest)) return "ran on after the failure, but not past a SIGTERM";
        const unsigned closed = Ended();
        if (closed != Closed) return "ran on after the failure, then ended as " + EndingName(closed) + " on SIGTERM";
        report.ending = RanOn;
        return "";
    }

    // The ending the status and the output show; 0 for none of them.
    unsigned Ended()
    {
        const int status = *game_->Status();
        const std::string output = Output();
        const auto holds = [&](const char* text) { return output.find(text) != std::string::npos; };
        if (WIFSIGNALED(status)) return 0;
        if (WEXITSTATUS(status) == 0) return holds(kCloseLine) || row_.outputPiped ? unsigned(Closed) : 0u;
        if (WEXITSTATUS(status) != 1) return 0;
        if (holds("SDL: no OpenGL 3.3 window on video driver x11: ") && holds("Failed to create mainwindow\n"))
            return NoGlWindow;
        if (NamesDisplay(output, display_->Name())) return DisplayLost;
        if (holds("Unable to find game!!: ") || holds("Error attempting to load wad file")) return GameUnread;
        return 0;
    }

    // What every run must show, whatever its failure.
    std::string Check(unsigned ending)
    {
        const std::string output = Output();
        const int status = *game_->Status();
        if (WIFSIGNALED(status) && WCOREDUMP(status)) return "dumped core on signal " + std::to_string(WTERMSIG(status));
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            if (entry.path().filename().string().rfind("core", 0) == 0) return "left a core: " + entry.path().string();
        }
        if (game_->GroupLeftBehind()) return "a process of the game's group outlived it";
        for (const char* never : {"Exception detected", "Sanitizer", "runtime error:", "X connection to", "XIO: ",
                                  "X Error of failed request"}) {
            if (output.find(never) != std::string::npos) return std::string("printed \"") + never + "\"";
        }
        const std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "exit code " + std::to_string(WEXITSTATUS(status));
        if ((row_.endings & ending) == 0) return "ended as " + EndingName(ending) + " (" + how + ")";
        const bool played = output.find(kPlayLine) != std::string::npos;
        if (row_.playLine != nullptr && played && output.find(row_.playLine) == std::string::npos)
            return std::string("played without the line \"") + row_.playLine + "\"";
        // A data file read whole before its failure plays on; one that was not fails the start.
        if (row_.endings == (RanOn | GameUnread)) {
            const std::string loaded = "Loaded File " + gamePath_.string() + "(" + std::to_string(gameSize_) + ")\n";
            if ((ending == RanOn) != (output.find(loaded) != std::string::npos))
                return "ended as " + EndingName(ending) + " on a data file " +
                       (ending == RanOn ? "not read whole" : "read whole");
        }
        return "";
    }

    const FaultRow& row_;
    RowDisplay& displays_;
    std::mt19937 random_;
    const TempFolder folder_{"platform_fault"};
    PrivateDisplay* display_ = nullptr;
    std::unique_ptr<Drain> audioReader_;
    std::unique_ptr<Drain> outputReader_;
    std::unique_ptr<SpawnedProcess> game_;
    std::filesystem::path gamePath_;
    uint64_t gameSize_ = 0;
    int capturedFrame_ = 0;
    int outputFd_ = -1;
    int outputRead_ = -1;
    std::string output_;
};

std::string LastLines(const std::string& output, size_t count)
{
    const std::vector<std::string> lines = OutputLines(output);
    std::string tail;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    return tail;
}

class PlatformFaults : public testing::TestWithParam<FaultRow> {};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

}  // namespace

TEST_P(PlatformFaults, EveryRunEndsAsItsFailureSays)
{
    const FaultRow& row = GetParam();
    const int runs = FaultSetting("ZOROVE_PLATFORM_FAULT_RUNS", 20);
    const int seed = FaultSetting("ZOROVE_PLATFORM_FAULT_SEED", 1);
    const int jobs = FaultSetting("ZOROVE_PLATFORM_FAULT_JOBS", 3);
    const size_t rowIndex = size_t(std::find_if(std::begin(kFaultRows), std::end(kFaultRows),
                                                [&](const FaultRow& each) { return each.name == row.name; }) -
                                   std::begin(kFaultRows));
    std::vector<RunReport> reports(static_cast<size_t>(runs));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int job = 0; job < std::min(jobs, runs); ++job) {
        workers.emplace_back([&] {
            RowDisplay displays(row);
            for (int run = next++; run < runs; run = next++) {
                FaultRun faultRun(row, uint32_t(seed) * 7919u + uint32_t(rowIndex) * 104729u + uint32_t(run), displays);
                reports[size_t(run)] = faultRun.Run(size_t(run));
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    std::map<std::string, int> stages, endings;
    for (size_t run = 0; run < reports.size(); ++run) {
        const RunReport& report = reports[run];
        ++stages[report.stage];
        ++endings[EndingName(report.ending)];
        if (!report.failure.empty())
            ADD_FAILURE() << row.name << " run " << run << " (seed " << seed << ", moment " << report.moment << ", "
                          << report.stage << "): " << report.failure << "\n"
                          << LastLines(report.output, 25);
    }
    std::ostringstream counts;
    for (const auto& [stage, count] : stages) counts << " " << stage << " " << count << ",";
    for (const auto& [ending, count] : endings) counts << " " << ending << " " << count << ",";
    std::cout << "platform faults: " << row.name << ": " << runs << " runs from seed " << seed << ":" << counts.str()
              << "\n";
}

INSTANTIATE_TEST_SUITE_P(EachFailure, PlatformFaults, testing::ValuesIn(kFaultRows),
                         [](const testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });
