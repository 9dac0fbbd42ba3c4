#include "foundation/Csv_Document.h"

#include "foundation/Files.h"
#include "foundation/Number_Text.h"

Csv_Document parse_csv_text(std::string_view text) {
    Csv_Document doc;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> line;
    std::string cell;
    bool quoted = false;
    bool any_line = false;
    auto end_line = [&] {
        line.push_back(std::move(cell));
        cell.clear();
        if (!any_line) doc.labels = std::move(line);
        else doc.rows.push_back(std::move(line));
        line.clear();
        any_line = true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell.push_back(c);
            }
            continue;
        }
        if (c == '"' && cell.empty()) {
            quoted = true;
        } else if (c == ',') {
            line.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n') {
            end_line();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CR LF: the CR belongs to the line end
        } else {
            cell.push_back(c);
        }
    }
    if (!cell.empty() || !line.empty()) end_line();
    return doc;
}

Csv_Document read_csv_file(const sz::string& path) {
    Csv_Document doc;
    if (!path_exists(path)) {
        doc.status = Csv_Document::k_missing;
        return doc;
    }
    sz::string text;
    if (!read_file_text(path, text)) {
        doc.status = Csv_Document::k_unreadable;
        return doc;
    }
    doc = parse_csv_text(as_view(text));
    return doc;
}

bool csv_float_columns(const Csv_Document& doc, std::size_t columns, std::vector<std::vector<float>>& out,
                       std::string& error) {
    out.assign(columns, {});
    for (auto& c : out) c.reserve(doc.rows.size());
    for (std::size_t r = 0; r < doc.rows.size(); ++r) {
        const auto& row = doc.rows[r];
        if (row.size() < columns) {
            error = "row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) + " of " +
                    std::to_string(columns) + " columns";
            out.assign(columns, {});
            return false;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            float v = 0.0f;
            if (!read_float_prefix(row[c], v)) {
                error = "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": [" + row[c] +
                        "] is not a number";
                out.assign(columns, {});
                return false;
            }
            out[c].push_back(v);
        }
    }
    return true;
}
