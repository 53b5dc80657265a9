/*
 * These tests check TkxBatch::NormalizePath against a table of inputs. References beginning with
 * the exact lowercase "file:" become local paths. Percent escapes are decoded, "%2F" among them,
 * but "%00" and malformed escapes are kept as written. A host of "localhost", in any case, is
 * dropped, and any other host is kept as a leading double slash. An empty remainder gives an empty
 * string, and all other text is returned unchanged.
 */
#include "kxBatch.h"

#include <gtest/gtest.h>

#include <vector>

TEST(NormalizePath, FileReferencesBecomePaths)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"file:///home/u/Slides/deck.pptx", "/home/u/Slides/deck.pptx"},
        {"file://localhost/home/u/a%20b.pptx", "/home/u/a b.pptx"},
        {"file://LocalHost/x", "/x"},
        {"file://localhost", "/"},
        {"file:/abs/p", "/abs/p"},
        {"file:///", "/"},
        {"file:///C:/Slides", "/C:/Slides"},
        {"file:///caf%C3%A9/%E2%82%AC%20%F0%9F%98%80.ppt", "/caf\u00e9/\u20ac \U0001F600.ppt"},
        {"file:///a%2Fb%2fc", "/a/b/c"},
        {"file:///keep%00nul", "/keep%00nul"},
        {"file:///bad%zz%2", "/bad%zz%2"},
        {"file:///x%25y", "/x%y"},
        {"file:///d\u00e9j\u00e0 vu/x", "/d\u00e9j\u00e0 vu/x"},
        // Another host: no such path here, so nothing is found there.
        {"file://server/share/deck.pptx", "//server/share/deck.pptx"},
        {"file://10.0.0.5/share/deck.pptx", "//10.0.0.5/share/deck.pptx"},
        {"file:////server/share", "//server/share"},
        {"file:server/share", "//server/share"},
        // Nothing after the prefix names no path.
        {"file:", ""},
        {"file://", ""},
        // Anything else stays as it is; the prefix test is case-sensitive.
        {"FILE:///C:/Slides", "FILE:///C:/Slides"},
        {"File:///x", "File:///x"},
        {" file:///x", " file:///x"},
        {"/home/u/*.ppt", "/home/u/*.ppt"},
        {"http://host/deck.pptx", "http://host/deck.pptx"},
        {"", ""},
    };
    // Each row is checked on its own, and the input is printed with a failure so the failing row
    // is named.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TkxBatch::NormalizePath(text), expected) << text.toStdString();
}
