#include "charsets.h"

#include <cstring>

namespace cjk::gconv {
namespace {

// The names of gconv-modules.in: glibc's names for the sets whose converter
// ours replaces where GCONV_PATH names this folder, HZ, which glibc lacks,
// and names of our own that clash with nothing, for a system-wide install.
constexpr Charset kCharsets[] = {
    {"HZ-GB-2312//", &kGbk, true},
    {"EUC-CN//", &kGbk, false},
    {"GB2312//", &kGbk, false},
    {"CJKCODESHIMS-GB2312//", &kGbk, false},
    {"CP950//", &kBig5, false},
    {"CJKCODESHIMS-BIG5//", &kBig5, false},
    {"UHC//", &kUhc, false},
    {"CP949//", &kUhc, false},
    {"CJKCODESHIMS-UHC//", &kUhc, false},
};

constexpr std::size_t kCount = std::size(kCharsets);

// Every plan, in the order of kCharsets: decoding to UCS-4, to UTF-8,
// encoding from UCS-4, from UTF-8.
struct Plans {
    StepPlan all[kCount][4];
};

constexpr Plans make_plans() {
    Plans p{};
    for (std::size_t i = 0; i < kCount; ++i) {
        p.all[i][0] = {&kCharsets[i], true, UnicodeForm::ucs4};
        p.all[i][1] = {&kCharsets[i], true, UnicodeForm::utf8};
        p.all[i][2] = {&kCharsets[i], false, UnicodeForm::ucs4};
        p.all[i][3] = {&kCharsets[i], false, UnicodeForm::utf8};
    }
    return p;
}

constexpr Plans kPlans = make_plans();

// glibc's names of the two Unicode forms.
bool unicode_form(const char* name, UnicodeForm& form) {
    if (std::strcmp(name, "INTERNAL") == 0) {
        form = UnicodeForm::ucs4;
        return true;
    }
    if (std::strcmp(name, "ISO-10646/UTF8/") == 0) {
        form = UnicodeForm::utf8;
        return true;
    }
    return false;
}

int charset_index(const char* name) {
    for (std::size_t i = 0; i < kCount; ++i)
        if (std::strcmp(name, kCharsets[i].name) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

const StepPlan* plan_for(const char* from, const char* to) {
    UnicodeForm form{};
    if (const int i = charset_index(from); i >= 0 && unicode_form(to, form))
        return &kPlans.all[i][form == UnicodeForm::ucs4 ? 0 : 1];
    if (const int i = charset_index(to); i >= 0 && unicode_form(from, form))
        return &kPlans.all[i][form == UnicodeForm::ucs4 ? 2 : 3];
    return nullptr;
}

} // namespace cjk::gconv
