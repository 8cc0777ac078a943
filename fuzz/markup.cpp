// Document markup: parsing (elements, attributes, entities, <style> blocks), then the cascade
// and layout of what was built.

#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/markup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvoui::engine;
    const std::string_view text = tarvo::fuzz::as_text({data, size});
    (void)decode_entities(text);
    (void)escape_markup(text);
    Context ctx("fuzz", {640, 360});
    Document* doc = ctx.load_document_from_markup(text, "fuzz.rml");
    if (!doc) return 0;
    doc->show();
    ctx.update();
    ctx.unload_document(doc);
    return 0;
}
