#include "xml-text/XmlText.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// A text whose terminator is the last readable byte before an unmapped page,
// so any read past it faults.
class TextBeforeGuardPage {
public:
    explicit TextBeforeGuardPage(const std::string& text) {
        pageSize_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        mapping_ = static_cast<char*>(mmap(nullptr, 2 * pageSize_, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (mapping_ == MAP_FAILED) {
            mapping_ = nullptr;
            return;
        }
        mprotect(mapping_ + pageSize_, pageSize_, PROT_NONE);
        text_ = mapping_ + pageSize_ - (text.size() + 1);
        memcpy(text_, text.c_str(), text.size() + 1);
    }
    ~TextBeforeGuardPage() {
        if (mapping_ != nullptr) {
            munmap(mapping_, 2 * pageSize_);
        }
    }
    TextBeforeGuardPage(const TextBeforeGuardPage&) = delete;
    TextBeforeGuardPage& operator=(const TextBeforeGuardPage&) = delete;

    const char* text() const { return text_; }

private:
    size_t pageSize_ = 0;
    char* mapping_ = nullptr;
    char* text_ = nullptr;
};

// Texts that end inside a UTF-8 sequence, in every place the parser reads
// characters one by one.
const char* const kTruncatedTexts[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xF0",
    "\xEF\xBB\xBF<a>\xF0",
    "\xEF\xBB\xBF<a b='\xF0",
    "\xEF\xBB\xBF<!\xF0",
    "\xEF\xBB\xBF<a>x</a><!-- \xE2",
    "\xEF\xBB\xBF<a>&\xF0",
};

TEST(XmlTextTest, TextEndingInsideASequenceIsNeverReadPast) {
    for (const char* truncated : kTruncatedTexts) {
        SCOPED_TRACE(truncated);
        TextBeforeGuardPage guarded(truncated);
        ASSERT_NE(guarded.text(), nullptr);
        // Reading past the terminator faults on the guard page; whether
        // the parser then calls the text an error varies by place.
        TiXmlDocument document;
        xmltext::parse(document, guarded.text());
    }
}

TEST(XmlTextTest, WholeTextsParseAsBefore) {
    TiXmlDocument document;
    xmltext::parse(document, "\xEF\xBB\xBF<a b=\"\xC3\xA9\">t\xE2\x82\xAC &#x20AC;</a>");
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("b"), "\xC3\xA9");
    EXPECT_STREQ(root->GetText(), "t\xE2\x82\xAC \xE2\x82\xAC");
}

}  // namespace
