// The launcher after an error box, on a real X server: the pointer's moves come from the server
// as the user makes them, the main thread's passes read the window's events into the UI
// (through the input system's event handling) and the UI frames draw the launcher. An error box
// takes the pointer's moves while it is up; once the last box has closed, the entry the pointer
// is over shows hovered without the pointer moving again.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../launcher_test_support.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoui/input_bridge.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace {

namespace fs = std::filesystem;

// A box program that is up until the test answers it: it says "<text> <pid>" on the FIFO `up`
// once up and ends on a line from the FIFO `answer-<text>`.
class BoxProgram {
public:
    explicit BoxProgram(const fs::path& dir, const std::vector<std::string>& texts) : dir_(dir) {
        up_ok_ = ::mkfifo((dir / "up").c_str(), 0600) == 0;
        for (const std::string& t : texts) up_ok_ = up_ok_ && ::mkfifo(answer(t).c_str(), 0600) == 0;
        std::ofstream(program()) << "#!/bin/sh\necho \"$2 $$\" > '" << (dir / "up").string() << "'\nread _ < '"
                                 << (dir / "answer-").string() << "'\"$2\"\n";
        fs::permissions(program(), fs::perms::owner_all);
        texts_ = texts;
    }
    ~BoxProgram() { close_all_up(); }
    // Boxes a failed test left up are answered, so that they end with it.
    void close_all_up() {
        for (const std::string& t : texts_) {
            if (const int fd = ::open(answer(t).c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                (void)!::write(fd, "\n", 1);
                ::close(fd);
            }
        }
    }
    bool ok() const { return up_ok_; }
    fs::path program() const { return dir_ / "box"; }
    // Waits for the next box to be up; answers its text, and its process id in `pid`.
    std::string next_up(pid_t& pid) {
        std::ifstream in(dir_ / "up");
        std::string text;
        in >> text >> pid;
        return text;
    }
    // The user closes the box showing `text`.
    void close(const std::string& text) { std::ofstream(answer(text)) << "\n"; }

private:
    fs::path answer(const std::string& text) const { return dir_ / ("answer-" + text); }
    fs::path dir_;
    std::vector<std::string> texts_;
    bool up_ok_ = false;
};

class LauncherAfterABox : public uitest::LauncherFixture {
protected:
    void SetUp() override {
        uitest::LauncherFixture::SetUp();
        uitest::register_test_game("a.pond", "apond", "Pond", "POND");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The launcher's frames are the window's size, and the window lies at the screen's origin.
        window = SDL_CreateWindow("launcher", 0, 0, width, height, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        tarvoui::set_ui_window(window);
        boxes.emplace(folder, std::vector<std::string>{"first", "second", "thread"});
        ASSERT_TRUE(boxes->ok());
        tarvoui::set_message_box_program(boxes->program());
        start_ui();  // input starts afresh here: the UI's hooks come after
        tarvoinput::set_input_hooks(tarvoui::make_input_hooks());
        // Errors come up as boxes of the box program, as in the program.
        tarvoui::set_message_box_shower(nullptr);
    }
    void TearDown() override {
        tarvoui::close_error_boxes();
        boxes.reset();
        tarvoui::set_message_box_program({});
        tarvoinput::set_input_hooks({});
        uitest::LauncherFixture::TearDown();
        tarvoui::set_ui_window(nullptr);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A turn of the program's loop: a pass of the main thread over the window's events, then a
    // UI frame.
    void turn() {
        tarvoinput::poll_sdl_events();
        frame();
    }
    // The user moves the pointer to the middle of `entry`.
    void point_at(const tarvoui::GameOption* entry) {
        const std::array<float, 4> box = screen_box(entry);
        SDL_WarpMouseInWindow(window, static_cast<int>((box[0] + box[2]) / 2), static_cast<int>((box[1] + box[3]) / 2));
    }
    // Which entries show hovered, by caption.
    std::vector<std::string> hovered() {
        std::vector<std::string> out;
        const std::vector<std::string> names = captions();
        for (std::size_t i = 0; i < options().size(); ++i)
            if (options()[i]->has_style_name("hover")) out.push_back(names[i]);
        return out;
    }
    std::string caption(const tarvoui::GameOption* entry) { return entry->get_label()->base()->text_content(); }

    SDL_Window* window = nullptr;
    std::optional<BoxProgram> boxes;
};

// Waits until process `pid` (a child of this one) has ended; it is left for the program to reap.
bool wait_ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0;
}

// What the user meets: boxes come up in turn (ones the UI frame shows beside the launcher, one
// another thread waits for), the pointer moves from the entry it was over to another while the
// first box is up (and in one case on to a third while the last box is up), and the boxes close
// in turn, the thread's last.
TEST_F(LauncherAfterABox, TheEntryUnderThePointerShowsHoveredOnceTheLastBoxCloses) {
    struct Case {
        const char* name;
        int frame_boxes;   // asked for at once by the UI frame: a second waits for the first
        bool thread_box;   // a box another thread waits for, up before the frame's boxes
        bool moved_again;  // to a third entry while the last box is up
    };
    const Case cases[] = {
        {"one box of the UI frame", 1, false, false},
        {"a box the UI frame queued while another box waits", 2, false, false},
        {"a box the UI frame queued while another box waits, the pointer moved during both", 2, false, true},
        {"a box another thread waits for", 0, true, false},
        {"a box another thread waits for, up before and after the UI frame's box", 1, true, false},
    };
    ASSERT_GE(options().size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tarvoui::GameOption* const first = options()[1];
        const tarvoui::GameOption* const second = options()[2];
        const tarvoui::GameOption* const third = options()[3];
        point_at(first);
        turn();
        ASSERT_EQ(hovered(), std::vector<std::string>{caption(first)}) << "before the boxes";

        // The boxes come up.
        std::thread waiting;
        // A failure leaves no thread waiting for its box.
        struct Join {
            std::thread& t;
            BoxProgram& boxes;
            ~Join() {
                if (!t.joinable()) return;
                boxes.close_all_up();
                t.join();
            }
        } join{waiting, *boxes};
        std::vector<std::string> closing;  // the boxes up or waiting, in the order they close
        std::map<std::string, pid_t> pids;
        if (c.thread_box) {
            waiting = std::thread([] { tarvoui::message_box("thread"); });
            ASSERT_EQ(boxes->next_up(pids["thread"]), "thread");
        }
        if (c.frame_boxes > 0) {
            tarvoui::post_to_ui_frame([two = c.frame_boxes == 2] {
                tarvoui::message_box("first");
                if (two) tarvoui::message_box("second");
            });
            frame();  // shows the first box beside the launcher and goes on
            ASSERT_EQ(boxes->next_up(pids["first"]), "first");
            closing.push_back("first");
            if (c.frame_boxes == 2) closing.push_back("second");
        }
        if (c.thread_box) closing.push_back("thread");

        // The pointer moves on while the first box is up: the launcher is not told.
        point_at(second);
        turn();
        EXPECT_EQ(hovered(), std::vector<std::string>{caption(first)}) << "while the box is up";

        for (std::size_t k = 0; k < closing.size(); ++k) {
            const std::string& box = closing[k];
            const bool last = k + 1 == closing.size();
            if (last && c.moved_again) {
                point_at(third);
                turn();
            }
            boxes->close(box);
            if (box == "thread") {
                waiting.join();
            } else {
                ASSERT_TRUE(wait_ended(pids[box])) << box;
            }
            if (!last) {
                turn();  // finds the box closed (and shows the next the frame asked for)
                if (closing[k + 1] == "second") {
                    ASSERT_EQ(boxes->next_up(pids["second"]), "second");
                }
            }
        }
        // A few turns of the program's loop, the pointer still.
        for (int i = 0; i < 3; ++i) turn();
        EXPECT_EQ(hovered(), std::vector<std::string>{caption(c.moved_again ? third : second)})
            << "after the last box closed";
        EXPECT_FALSE(tarvoui::is_error_box_up());
    }
}

}  // namespace
