#include "core/LutText.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <string>

namespace {

using LutText::NumberRead;

// The element nesting of what the parser built, one recursion per level (a
// failed parse keeps the nodes it began, the failing one included).
uint32_t treeDepth(const TiXmlNode& node) {
    uint32_t deepest = 0;
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling()) {
        deepest = std::max(deepest, treeDepth(*child));
    }
    return deepest + (node.ToElement() ? 1 : 0);
}

TEST(LutTextTest, XmlDepthIsTheParsersDepth) {
    struct Case {
        std::string xml;
        uint32_t depth;
    } cases[] = {
        {"<a><b><c/></b><b/></a><a/>", 3},
        {"<a x='>' y=\"</a>\"><b></b></a>", 2},
        // "&#x...x;" and "&#...#;" are one character to the parser, whatever
        // they hold; other digits in the span must be digits.
        {"<a>&#x<b>x;<c></c></a>", 2},
        {"<a b=\"&#\"x#;\"><c>", 2},
        {"<a>&#<b>;<c>", 1},
        // A declaration ends at the first ">" outside its version, encoding
        // and standalone values.
        {"<?xml x='><a><b>'?>", 2},
        {"<r><?xml version='</r>'?><b>", 2},
        // "<!-->" does not close the comment it opens.
        {"<a><!--><b>--><c>", 2},
        {"<a><![CDATA[<b><c>]]><d>", 2},
        // Other "<!" and "<" nodes end at the first ">", quotes or not.
        {"<!DOCTYPE x '><a><b>'>", 2},
        {"</x><a>< b><c>", 2},
        // The parser gives up at an end tag of another name.
        {"<a></b><c>", 1},
        {"<a><b></a><c><d>", 2},
        {"<a><b></bc><c>", 2},
        {"<a><b></b\n ><c><d>", 3},
        {"<a><b x='1' y='2' x='3'><c>", 2},
        {"<\x7f><\x7f>", 2},
        {std::string("<a><b>\0<c>", 10), 2},
        {"\xEF\xBB\xBF<a><b>", 2},
        {"text<a>", 0},
        {"<a b=c/><d e = 'f' ><g h='x\"'>", 2},
        {"<a/ ><b>", 1},
        {"<a b='1'c='2'><d>", 2},
        {"<a b=1'><c>", 1},
    };
    for (const Case& c : cases) {
        const LutText::PreparedXml prepared = LutText::prepareXml(c.xml.data(), c.xml.size());
        EXPECT_EQ(prepared.depth, c.depth) << c.xml;
        TiXmlDocument document;
        document.Parse(prepared.text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        EXPECT_EQ(treeDepth(document), c.depth) << c.xml;
    }
}

TEST(LutTextTest, LineBreaksOfCharacterDataInsideElementsAreMarked) {
    const std::string xml = "\r\n<a>\r\n1\r2\n<!--\n-->\n<b x='\n'/></a>\n";
    EXPECT_EQ(LutText::prepareXml(xml.data(), xml.size()).text,
              "\n<a>\x1e"
              "1\x1e"
              "2\x1e<!--\n-->\x1e<b x='\n'/></a>\n");
}

TEST(LutTextTest, NumbersMustBeWholeAndInRange) {
    struct Case {
        std::string token;
        NumberRead read;
        uint64_t value;
    } cases[] = {
        {"65535", NumberRead::Valid, 65535}, {"+7", NumberRead::Valid, 7},
        {"-0", NumberRead::Valid, 0},        {"65536", NumberRead::OutOfRange, 0},
        {"-1", NumberRead::OutOfRange, 0},   {"99999999999999999999999", NumberRead::OutOfRange, 0},
        {"12abc", NumberRead::Malformed, 0}, {"1.5", NumberRead::Malformed, 0},
        {"abc", NumberRead::NoNumber, 0},    {"-", NumberRead::NoNumber, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(LutText::readNumber(c.token.data(), c.token.size(), 65535, value), c.read)
            << c.token;
        EXPECT_EQ(value, c.value) << c.token;
    }
    struct FloatCase {
        std::string token;
        NumberRead read;
    } floats[] = {
        {"-1.5e3", NumberRead::Valid},    {"nan", NumberRead::NotFinite},
        {"-inf", NumberRead::NotFinite},  {"1e999", NumberRead::NotFinite},
        {"1.5.2", NumberRead::Malformed}, {"x1", NumberRead::NoNumber},
    };
    for (const FloatCase& c : floats) {
        float value = 0;
        EXPECT_EQ(LutText::readNumber(c.token.data(), c.token.size(), value), c.read) << c.token;
    }
}

}  // namespace
