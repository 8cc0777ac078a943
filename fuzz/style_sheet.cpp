// Style sheets: the parser, then the cascade of the parsed sheet over a fixed document with
// deep nesting, classes, ids and attributes (selector matching, inheritance, layout).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/style_sheet.hpp"

namespace {

std::string fixed_markup() {
    std::string m = "<div id='top' class='a b' data-x='on'><span class='c'>text</span><p><b>bold</b> words</p>";
    for (int i = 0; i < 60; ++i) m += i % 3 == 0 ? "<div class='a'>" : i % 3 == 1 ? "<span>" : "<p data-x='off'>";
    m += "<button id='deep' class='b'>deep</button>";
    for (int i = 59; i >= 0; --i) m += i % 3 == 0 ? "</div>" : i % 3 == 1 ? "</span>" : "</p>";
    return m + "</div>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvoui::engine;
    const std::string_view text = tarvo::fuzz::as_text({data, size});
    std::vector<StyleSheetError> errors;
    auto sheet = StyleSheet::parse(text, "fuzz.rcss", &errors);
    if (!sheet) return 0;
    static const std::string markup = fixed_markup();
    Context ctx("fuzz", {640, 360});
    Document* doc = ctx.create_document();
    doc->set_style_sheet(sheet);
    doc->set_inner_markup(markup);
    doc->show();
    ctx.update();
    return 0;
}
