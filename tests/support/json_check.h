// The tool's --json output parsed strictly (RFC 8259, valid UTF-8), with
// each object's keys in the order they were written, so that the tests can
// hold the document's fields, order and values.
#ifndef QPI_JSON_CHECK_H
#define QPI_JSON_CHECK_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qpitest {

using Json = nlohmann::ordered_json;

// The document, or a discarded value (is_discarded()) when `text` is not
// exactly one JSON document.
inline Json ParseJson(const std::string &text)
{
    return Json::parse(text, nullptr, false);
}

// An object's keys, in order.
inline std::vector<std::string> Keys(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace qpitest

#endif
