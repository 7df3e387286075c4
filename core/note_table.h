// The notes list read once, for the start, into a compact table: for each section that
// reads reach (the first of each name, names matching without regard to ASCII letter
// case), in file order, its name and the values of its keys "FileName" and "Component",
// exactly as IniDocument reads them (see ini_document.h). The names and values are kept
// in one buffer; the rest of the file is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class NoteTable {
public:
    static NoteTable parse(std::string_view bytes);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::string_view name(std::size_t i) const { return view(rows_[i].name, rows_[i].nameLen); }
    // The FileName value (blanks and one pair of outer quotes removed); hasFile false
    // when the section has no such key.
    bool hasFile(std::size_t i) const { return rows_[i].hasFile; }
    std::string_view file(std::size_t i) const { return view(rows_[i].file, rows_[i].fileLen); }
    // "Component" read as IniDocument::readBool(section, "Component", true) reads it.
    bool component(std::size_t i) const { return rows_[i].component; }

private:
    struct Row {
        std::uint32_t name = 0;
        std::uint32_t nameLen = 0;
        std::uint32_t file = 0;
        std::uint32_t fileLen = 0;
        bool hasFile = false;
        bool component = true;
    };
    std::string_view view(std::uint32_t at, std::uint32_t len) const { return std::string_view(bytes_.data() + at, len); }

    std::string bytes_;
    std::vector<Row> rows_;
};

}  // namespace qv
