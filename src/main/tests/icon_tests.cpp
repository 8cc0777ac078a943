// Every icon the program's code names is there, in the source tree and beside the built
// program, and draws something.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tarvo/testing/regex.hpp"
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/svg.hpp"

namespace {

namespace fs = std::filesystem;

// The icon paths named by string literals in the program's own code (tests aside).
std::set<std::string> icon_paths_in_code() {
    // The quotes are part of the pattern, so only a literal that is wholly an icon path matches:
    // "icons/X.svg" does, while a path with a prefix or one joined from pieces at run time is not
    // found.
    const std::regex literal("\"(icons/[A-Za-z0-9_./-]+\\.svg)\"");
    std::set<std::string> paths;
    const fs::path root(PONDPANIC_SOURCE_DIR);
    for (const char* area : {"src", "lib", "renderer", "input"}) {
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / area)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".rcss")) continue;
            const std::string relative = fs::relative(e.path(), root).generic_string();
            // This file names icons itself; reading it would let the check of known icons below
            // pass on its own list. The path is taken relative to the root so that a "/tests/"
            // above the source tree excludes nothing.
            if (relative.find("/tests/") != std::string::npos) continue;
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            // The regex iterators point into this string, so it has to be a named object that
            // outlives the loop.
            const std::string s = text.str();
            for (std::sregex_iterator m(s.begin(), s.end(), literal), end; m != end; ++m) paths.insert((*m)[1]);
        }
    }
    return paths;
}

TEST(Icons, EveryIconTheCodeNamesExistsAndDraws) {
    const std::set<std::string> paths = icon_paths_in_code();
    // The walk finds the icons of the settings dialog's header and the select widget.
    for (const char* known : {"icons/Quit.svg", "icons/X.svg", "icons/Caret.svg", "icons/Trash.svg"})
        EXPECT_TRUE(paths.count(known)) << known << " was not found in the code";
    const fs::path built = fs::path(PONDPANIC_PROGRAM).parent_path() / "assets";
    for (const std::string& icon : paths) {
        SCOPED_TRACE(icon);
        const fs::path source = fs::path(PONDPANIC_SOURCE_DIR) / "assets" / icon;
        EXPECT_TRUE(fs::is_regular_file(source)) << "missing in the source tree: " << source;
        EXPECT_TRUE(fs::is_regular_file(built / icon)) << "missing beside the program: " << built / icon;
        // The failure is already recorded; skipping the drawing lets the remaining icons still be
        // checked.
        if (!fs::is_regular_file(source)) continue;
        const tarvoui::engine::SvgImage svg = tarvoui::engine::SvgImage::from_file(source.string());
        EXPECT_GT(svg.intrinsic_width(), 0.0f);
        EXPECT_GT(svg.intrinsic_height(), 0.0f);
        const tarvoui::engine::Image image = svg.rasterise(48, 48);
        // Counts pixels whose fourth channel, alpha, is above 128, whatever their colour.
        int opaque = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) opaque += image.at(x, y)[3] > 128;
        EXPECT_GT(opaque, 20) << "the icon draws (almost) nothing";
        // Half of the 48 by 48 picture is 1152 pixels, so a count from 21 to 1151 passes.
        EXPECT_LT(opaque, 48 * 48 / 2) << "an icon is a line drawing, not a filled square";
    }
}

}  // namespace
