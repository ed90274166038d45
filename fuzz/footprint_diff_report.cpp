// Reports of any content through footprint-diff's reader, then compared with themselves and
// written as text, as Markdown and as JSON, so that whatever the reader lets through is used.
#include <sstream>

#include "footprint-diff/budget.h"
#include "footprint-diff/comparison.h"
#include "footprint-diff/report.h"
#include "footprint-diff/write_comparison.h"
#include "fuzz/fuzz_support.h"

using namespace footprint_diff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/report.json";
    write_input(path, data, size);
    run_reader([&] {
        const loaded_report loaded = load_report(path);
        if (!loaded.error.empty()) {
            return;
        }
        const report& r = loaded.content;
        const comparison compared(r, r);
        std::vector<budget> budgets(2);
        budgets[0].memory = "FLASH";
        budgets[0].text = "0";
        budgets[1].what = budget::kind::equal_replicas;
        const std::vector<budget_result> results = check_budgets(budgets, r, r, compared);
        const comparison_page page{path, path, &compared, &results, 0, true};
        std::ostringstream out;
        write_comparison(out, page, false);
        write_comparison(out, page, true);
        write_comparison_json(out, page);
    });
    return 0;
}
