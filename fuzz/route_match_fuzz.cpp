// The API router's pattern rule against request paths, checked against a plain recursive
// reading of the rule: '*' stands for any run without '/', an empty one too; every other
// character stands for itself, case counts; the whole path must match.
//
// Input: the pattern, a separator, the path.
#include "support.h"

#include "http/router.h"

#include <algorithm>
#include <vector>

namespace {

// The rule as written, memoised over (pattern position, path position).
class Reference {
public:
    Reference(std::string_view pattern, std::string_view path)
        : pattern_(pattern), path_(path), seen_((pattern.size() + 1) * (path.size() + 1), unknown)
    {
    }
    bool match() { return match(0, 0); }

private:
    static constexpr char unknown = 2;
    std::string_view pattern_, path_;
    std::vector<char> seen_;

    bool match(std::size_t p, std::size_t s)
    {
        char& memo = seen_[p * (path_.size() + 1) + s];
        if (memo == unknown)
            memo = compute(p, s);
        return memo;
    }
    bool compute(std::size_t p, std::size_t s)
    {
        if (p == pattern_.size())
            return s == path_.size();
        if (pattern_[p] == '*')
            return match(p + 1, s) || (s < path_.size() && path_[s] != '/' && match(p, s + 1));
        return s < path_.size() && pattern_[p] == path_[s] && match(p + 1, s + 1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view pattern = input.part();
    const std::string_view path = input.rest();

    const bool matched = http::route_match(pattern, path);

    // Cheap consequences of the rule, for inputs of any length.
    const bool has_star = pattern.find('*') != std::string_view::npos;
    if (!has_star)
        FUZZ_CHECK(matched == (pattern == path));
    if (matched)
        FUZZ_CHECK(std::count(pattern.begin(), pattern.end(), '/') ==
                   std::count(path.begin(), path.end(), '/'));
    if (!pattern.empty() && std::all_of(pattern.begin(), pattern.end(), [](char c) { return c == '*'; }))
        FUZZ_CHECK(matched == (path.find('/') == std::string_view::npos));

    // The whole rule, where the table stays small.
    if (pattern.size() <= 256 && path.size() <= 256)
        FUZZ_CHECK(matched == Reference(pattern, path).match());
    return 0;
}
