#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The GNU linker's map file (-Wl,-Map): its memory regions and every input section it
// placed, with the object it came from. The oracle of footprint's bytes by source file.
class linker_map {
  public:
    struct region {
        std::string name;
        std::uint64_t origin;
        std::uint64_t length;
    };
    struct input_section {
        std::string output_section;  // the section of the image that holds it
        std::string name;            // "*fill*" for padding between input sections
        std::uint64_t address;
        std::uint64_t size;
        std::string object;  // the object's path; empty for padding
    };

    explicit linker_map(const std::string& text);

    const std::vector<region>& regions() const { return regions_; }
    const std::vector<input_section>& sections() const { return sections_; }
    // The region that holds `address`, or empty.
    std::string region_of(std::uint64_t address) const;

  private:
    std::vector<region> regions_;
    std::vector<input_section> sections_;
};

}  // namespace test_support
