// readCatalogue on arbitrary JSON text: a catalogue with its problems, or the whole-catalogue
// failure; then the queries and the length of every lesson.
#include "app/lessons/catalogue.hpp"
#include "app/lessons/fuzz/fuzz_support.hpp"
#include "app/lessons/journey.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel::app;
    auto json = fuzz::jsonOf(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    for (const char* language : {"en", "fr"}) {
        fuzz::readOnly([&] {
            const Catalogue catalogue = readCatalogue(*json, language);
            (void)catalogue.media();
            for (const LessonItem& lesson : catalogue.items) {
                (void)lesson.minutes();
                (void)catalogue.theoryOf(lesson);
            }
            const Journey journey(catalogue, [](const std::string& id) { return id.size() % 2 == 0; });
            (void)journey.readyNow();
            for (const std::string& subject : catalogue.curriculum.subjects()) (void)journey.inSubject(subject);
            for (const CurriculumNode& node : catalogue.curriculum.nodes()) (void)journey.around(node.id, true);
        });
    }
    return 0;
}
