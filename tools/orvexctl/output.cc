#include "output.h"

#include <algorithm>
#include <iostream>

#include "orvexctl.h"

namespace orvexctl {
namespace {

constexpr int kIndentStep = 2;
constexpr const char *kColumnGap = "  ";
constexpr int kJsonIndent = 2;

// Swaps characters one for one, so a label is as long as its key; print_items relies on this when
// it pads by key length.
std::string label_of(const std::string &key) {
    std::string label = key;
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

std::string header_of(const std::string &key) {
    std::string header = label_of(key);
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return static_cast<char>(toupper(c)); });
    return header;
}

// Pads every cell but the last of a line, so no line ends in blanks.
void print_row(std::ostream &os, const std::vector<std::string> &cells,
               const std::vector<size_t> &widths) {
    // Each width must be at least the size of its cell, or the unsigned subtraction below wraps;
    // Table::print ensures this by taking the maximum over headers and rows.
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        if (i + 1 < cells.size())
            line += std::string(widths[i] - cells[i].size(), ' ') + kColumnGap;
    }
    os << line << '\n';
}

}  // namespace

std::string json_dump(const Json &value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void print_json(const Json &value) { std::cout << json_dump(value, kJsonIndent) << '\n'; }

std::string json_text(const Json &value) {
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    return json_dump(value);
}

Fields &Fields::add(const std::string &key, Json value) {
    // The text must be taken before the value is moved away. An empty string is shown as "-" here,
    // whereas an empty text given to the three-argument form prints the label alone.
    const std::string text = json_text(value);
    return add(key, std::move(value), text.empty() ? "-" : text);
}

Fields &Fields::add(const std::string &key, Json value, const std::string &text) {
    // Names and values come from files, stores and the environment: no
    // control character of theirs reaches the terminal.
    items_.push_back(Item{key, std::move(value), printable(text), {}, false});
    return *this;
}

Fields &Fields::add(const std::string &key, const Fields &group) {
    // Copies the items of the group, so fields added to it later do not appear here.
    items_.push_back(Item{key, Json(), "", group.items_, true});
    return *this;
}

Json Fields::items_json(const std::vector<Item> &items) {
    // A repeated key keeps only its last value in JSON, while the text form prints every item.
    Json out = Json::object();
    for (const Item &item : items)
        out[item.key] = item.is_group ? items_json(item.group) : item.value;
    return out;
}

Json Fields::json() const { return items_json(items_); }

void Fields::print_items(std::ostream &os, const std::vector<Item> &items, int indent) {
    // Only plain items of this level count, so nested blocks align on their own. With keys "url"
    // and "exit_code" the width is 9, and "url" gets 6 blanks before the column gap.
    size_t width = 0;
    for (const Item &item : items)
        if (!item.is_group) width = std::max(width, item.key.size());
    const std::string pad(static_cast<size_t>(indent), ' ');
    for (const Item &item : items) {
        if (item.is_group) {
            os << pad << label_of(item.key) << ":\n";
            print_items(os, item.group, indent + kIndentStep);
        } else if (item.text.empty()) {
            os << pad << label_of(item.key) << '\n';
        } else {
            os << pad << label_of(item.key) << std::string(width - item.key.size(), ' ')
               << kColumnGap << item.text << '\n';
        }
    }
}

void Fields::print(std::ostream &os, int indent) const { print_items(os, items_, indent); }

Table::Table(std::vector<std::string> keys) : keys_(std::move(keys)) {}

Table &Table::row(std::vector<Json> values) {
    std::vector<std::string> texts;
    for (const Json &value : values) texts.push_back(json_text(value));
    return row(std::move(values), std::move(texts));
}

Table &Table::row(std::vector<Json> values, std::vector<std::string> texts) {
    values.resize(keys_.size());
    for (std::string &text : texts) text = printable(text);
    texts.resize(keys_.size(), "-");
    rows_.push_back(std::move(values));
    texts_.push_back(std::move(texts));
    return *this;
}

Json Table::json() const {
    Json out = Json::array();
    for (const auto &values : rows_) {
        Json row = Json::object();
        for (size_t i = 0; i < keys_.size(); ++i) row[keys_[i]] = values[i];
        out.push_back(std::move(row));
    }
    return out;
}

void Table::print(std::ostream &os) const {
    std::vector<std::string> headers;
    for (const std::string &key : keys_) headers.push_back(header_of(key));
    std::vector<size_t> widths;
    for (const std::string &header : headers) widths.push_back(header.size());
    // Widths start from the headers, so a column never gets narrower than its title: "FILE" over a
    // 6-character cell gives 6, over a 2-character cell 4.
    for (const auto &texts : texts_)
        for (size_t i = 0; i < texts.size(); ++i) widths[i] = std::max(widths[i], texts[i].size());
    print_row(os, headers, widths);
    for (const auto &texts : texts_) print_row(os, texts, widths);
}

void emit(const Fields &fields) {
    if (context().json)
        print_json(fields.json());
    else
        fields.print(std::cout);
}

void emit(const Table &table) {
    if (context().json)
        print_json(table.json());
    else
        table.print(std::cout);
}

void emit(const Fields &head, const std::string &key, const Table &table) {
    if (context().json) {
        Json out = head.json();
        // The table replaces a head field of the same key, so `key` must differ from those in the
        // head.
        out[key] = table.json();
        print_json(out);
        return;
    }
    head.print(std::cout);
    // The blank line separates two blocks, so it is left out when the head printed nothing.
    if (!head.empty()) std::cout << '\n';
    table.print(std::cout);
}

}  // namespace orvexctl
