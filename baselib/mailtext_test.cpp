// Tables of the mail and web text functions.
#include "baselib/mailtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pins the results of the mail and web text functions by tables of inputs and expected outputs.
// Each test runs its rows through a function that fills buffers given by the caller, then compares
// the return value and the written text; most checks print the input, so a failure names its row.
// Single checks beside the tables cover truncation, null input and functions that may return their
// argument instead of the buffer. The functions count buffer sizes differently, some with the
// terminator and some without, so the sizes passed here matter.
TEST(MailText, Subjects) {
    struct Case {
        const char* subject;
        const char* stripped;
    } cases[] = {
        {"Re: Fwd: plan", "  plan"},
        {"plan RE: now", "plan  now"},
        {"Re[2]: SV: (FWD) x", ":   x"},
        {"re[ open", "re[ open"},
        {"fw:fwd:Fw:", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[100];
        // The return value is the number of characters written; the cast makes the unsigned strlen
        // comparable with the int result.
        EXPECT_EQ(static_cast<int>(std::strlen(c.stripped)),
                  subject_strip(c.subject, out, sizeof out));
        EXPECT_STREQ(c.stripped, out) << c.subject;
    }
    // Stripping leaves " abcdef", seven characters. Five bytes hold four of them and the
    // terminator, and the result is the 4 stored, not the 7 wanted.
    char small[5];
    EXPECT_EQ(4, subject_strip("Re: abcdef", small, sizeof small));
    EXPECT_STREQ(" abc", small);

    // Matching works on the stripped subject, here " Meeting tomorrow". So "Meeting*" fails on the
    // leading blank and "re:" finds nothing, while "TOMORROW" shows that case is ignored and that
    // a pattern without stars may match inside the subject.
    EXPECT_EQ(1, subject_match("*Meeting*", "Re: Meeting tomorrow"));
    EXPECT_EQ(0, subject_match("Meeting*", "Re: Meeting tomorrow")) << "the blank stays";
    EXPECT_EQ(1, subject_match("TOMORROW", "Re: Meeting tomorrow"));
    EXPECT_EQ(0, subject_match("re:", "Re: Meeting"));

    // A refused marker gives result 0 with part and total 1, the name "file.dat" and the whole
    // subject as base. Refused are a part above its total (6/5) and a total of 1001; part 0 of 3
    // is accepted, though its subject has no file name and so also gets "file.dat".
    struct Parts {
        const char* subject;
        int result, part, total;
        const char* name;
        const char* base;
    } parts[] = {
        {"Holiday beach.jpg (2/5)", 1, 2, 5, "beach.jpg", "Holiday beach.jpg "},
        {"Holiday beach.jpg (6/5)", 0, 1, 1, "file.dat", "Holiday beach.jpg (6/5)"},
        {"report.v2.doc [1/1]", 1, 1, 1, "report.v2.doc", "report.v2.doc "},
        {"no marker here", 0, 1, 1, "file.dat", "no marker here"},
        {"x (1/1001)", 0, 1, 1, "file.dat", "x (1/1001)"},
        {"x (0/3)", 1, 0, 3, "file.dat", "x "},
    };
    for (const Parts& c : parts) {
        char base[1000], name[101];
        // No row expects -9, so the checks also prove that both numbers are written when the
        // result is 0.
        int part = -9, total = -9;
        EXPECT_EQ(c.result, subject_part_numbers(c.subject, base, name, &part, &total))
            << c.subject;
        EXPECT_EQ(c.part, part) << c.subject;
        EXPECT_EQ(c.total, total) << c.subject;
        EXPECT_STREQ(c.name, name) << c.subject;
        EXPECT_STREQ(c.base, base) << c.subject;
    }
}

TEST(MailText, Addresses) {
    char user[201], domain[201];
    // The brackets go and the domain is lower-cased, but the user part keeps its case.
    EXPECT_EQ(1, address_split("<Joe.Bloggs@Example.COM>", user, domain));
    EXPECT_STREQ("Joe.Bloggs", user);
    EXPECT_STREQ("example.com", domain);
    EXPECT_EQ(0, address_split("nobody", user, domain));

    // An empty address means that none is found and the result is 0. The rows fix where an address
    // ends: a quoted local part keeps its quotes, an escaped ';' belongs to the address while a
    // bare one ends it, and "x@#1234z" stops after the digits. Nothing before the '@' means no
    // address.
    struct Extract {
        const char* text;
        const char* address;
    } extracts[] = {
        {"Joe <joe@example.com>", "joe@example.com"},
        {"\"Bloggs, Joe\" <joe.b+x@mail.example.com>, ann@x", "joe.b+x@mail.example.com"},
        {"\"john doe\"@example.com", "\"john doe\"@example.com"},
        {"to: a\\;b@host-1.org;", "a\\;b@host-1.org"},
        {"x@[10.1.2.3] more", "x@[10.1.2.3]"},
        {"x@#1234z", "x@#1234"},
        {"@start.com", ""},
        {"no address", ""},
    };
    for (const Extract& c : extracts) {
        char out[200];
        EXPECT_EQ(c.address[0] ? 1 : 0, address_extract(c.text, out, 199)) << c.text;
        EXPECT_STREQ(c.address, out) << c.text;
    }
    // The limit counts characters without the terminator: 5 gives "joe@e" and needs six bytes. The
    // loop above passes 199 for 200 bytes for the same reason.
    char cut[6];
    address_extract("joe@example.com", cut, 5);
    EXPECT_STREQ("joe@e", cut);

    char out[1000];
    EXPECT_STREQ("joe.bloggs@example.com",
                 address_first("Joe Bloggs <Joe.Bloggs@Example.COM>", out));
    // An address inside quotes is taken when it comes first.
    EXPECT_STREQ("ann@x.org", address_first("\"ann@x.org\" other@y", out));
    EXPECT_STREQ("<>", address_first("<> (bounce)", out));
    // Comparing the pointers shows that a text without an address comes back as the argument
    // itself; out still receives a copy.
    const char* none = "Undisclosed recipients";
    EXPECT_EQ(none, address_first(none, out));
    EXPECT_STREQ(none, out);

    EXPECT_STREQ("a@b.c", address_strip_angles("<a@b.c> x", out));
    EXPECT_STREQ("plain", address_strip_angles("plain", out));
    // Null is accepted here and gives the empty text.
    EXPECT_STREQ("", address_unangle(nullptr, out));
    EXPECT_STREQ("a@b.c", address_unangle("<a@b.c>", out));

    // Quotes around the name are removed. With two bare addresses the last one is the address and
    // the name stays empty; a text without '@' is all name. The result is 1 in each case.
    struct Split {
        const char* text;
        const char* name;
        const char* address;
    } splits[] = {
        {"\"Joe Bloggs\" <joe@example.com>", "Joe Bloggs", "joe@example.com"},
        {"Joe Bloggs <joe@example.com>", "Joe Bloggs", "joe@example.com"},
        {"a@x b@y", "", "b@y"},
        {"Just A Name", "Just A Name", ""},
    };
    for (const Split& c : splits) {
        char name[100], address[100];
        EXPECT_EQ(1, address_name_split(c.text, name, address, sizeof name));
        EXPECT_STREQ(c.name, name) << c.text;
        EXPECT_STREQ(c.address, address) << c.text;
    }
    // One size serves both buffers and includes the terminator, so 4 leaves three characters of
    // the name and three of the address.
    char tiny_name[4], tiny_address[4];
    address_name_split("\"Joe Bloggs\" <joe@example.com>", tiny_name, tiny_address, 4);
    EXPECT_STREQ("Joe", tiny_name);
    EXPECT_STREQ("joe", tiny_address);
}

TEST(MailText, AddressMatching) {
    // Plain words such as "Joe" match inside the text. The "a**b" row shows that the two functions
    // differ by more than case: only the folding one accepts it, although the letters agree in
    // case.
    struct Case {
        const char* pattern;
        const char* text;
        int exact, folded;
    } cases[] = {
        {"*", "anything", 1, 1},
        {"*@example.com", "\"Joe\" <joe@example.com>", 1, 1},
        {"*@EXAMPLE.com", "\"Joe\" <joe@example.com>", 0, 1},
        {"Joe", "\"Joe Bloggs\" <joe@example.com>", 1, 1},
        {"bloggs", "\"Joe Bloggs\" <joe@example.com>", 0, 1},
        {"j?e@*", "Joe <joe@example.com>", 1, 1},
        {"J?E@*", "Joe <joe@example.com>", 0, 1},
        {"a**b", "xa**by", 0, 1},
        {"zed", "Joe <joe@example.com>", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.exact, address_match(c.pattern, c.text)) << c.pattern << " ~ " << c.text;
        EXPECT_EQ(c.folded, address_match_nc(c.pattern, c.text)) << c.pattern << " ~ " << c.text;
    }
}

TEST(MailText, ParametersAndUrls) {
    char out[1000];
    const char* plain = "text";
    // Text without quotes is returned as the same pointer, so callers must use the return value
    // and not rely on out.
    EXPECT_EQ(plain, unquote(plain, out));
    EXPECT_STREQ("a b", unquote("\"a b\" rest", out));
    EXPECT_STREQ("a b", param_value("\"a b\"; x", out));
    EXPECT_STREQ("utf-8", param_value("utf-8; format=flowed", out));

    char host[1000], path[1000], folder[1000], file[1000], scheme[1000];
    url_host_path("http://host.example/a/b?x", host, path);
    EXPECT_STREQ("host.example", host);
    EXPECT_STREQ("/a/b?x", path);
    url_host_path("http://host.example", host, path);
    EXPECT_STREQ("host.example", host);
    EXPECT_STREQ("", path);
    // Without a scheme the host is empty and the path starts at the first slash, so "relative"
    // appears in neither output.
    url_host_path("relative/p", host, path);
    EXPECT_STREQ("", host);
    EXPECT_STREQ("/p", path);

    // The folder keeps both outer slashes, "/a/b/", but is empty rather than "/" for a file
    // directly below the host. The result is 1 even when only a host is present.
    struct Split {
        const char* url;
        const char* host;
        const char* folder;
        const char* file;
    } splits[] = {
        {"http://host/a/b/c.html", "host", "/a/b/", "c.html"},
        {"HTTP://host/c.html", "host", "", "c.html"},
        {"/x/y.gif", "", "/x/", "y.gif"},
        {"index.html", "", "", "index.html"},
        {"http://host", "host", "", ""},
    };
    for (const Split& c : splits) {
        EXPECT_EQ(1, url_split(c.url, host, folder, file));
        EXPECT_STREQ(c.host, host) << c.url;
        EXPECT_STREQ(c.folder, folder) << c.url;
        EXPECT_STREQ(c.file, file) << c.url;
    }

    // Unlike url_split, this form gives the folder without its outer slashes, "a/b", and keeps the
    // colon in the scheme. It returns 0 when the scheme or the slash after the host is absent.
    EXPECT_EQ(1, url_split_scheme("https://h.example/a/b/c.html", scheme, host, folder, file));
    EXPECT_STREQ("https:", scheme);
    EXPECT_STREQ("h.example", host);
    EXPECT_STREQ("a/b", folder);
    EXPECT_STREQ("c.html", file);
    EXPECT_EQ(1, url_split_scheme("ftp://h/f.txt", scheme, host, folder, file));
    EXPECT_STREQ("", folder);
    EXPECT_STREQ("f.txt", file);
    EXPECT_EQ(0, url_split_scheme("ftp://h", scheme, host, folder, file));
    EXPECT_EQ(0, url_split_scheme("no-scheme/x", scheme, host, folder, file));
}

TEST(MailText, HtmlEscapes) {
    // The longest escape used here, such as "&#43;", takes five bytes for one character, so this
    // holds 700 fully escaped characters and the terminator.
    char out[5 * 700 + 1];
    // The form variant turns blanks into '+', so a real plus must be escaped to stay distinct. The
    // noquote variant below drops quotes instead of escaping them.
    EXPECT_STREQ("a+&lt;b&gt;+&amp;+&#43;+&#34;q&#34;", html_escape_form(out, "a <b> & + \"q\""));
    EXPECT_STREQ("a &lt;b&gt; &amp; &#43; &#34;q&#34;", html_escape(out, "a <b> & + \"q\""));
    EXPECT_STREQ("a &lt;b&gt; q", html_escape_noquote(out, "a <b> \"q\""));
    EXPECT_STREQ("", html_escape_form(out, nullptr));
    // Past 600 characters nothing is escaped and the input pointer comes back; at exactly 600,
    // each '<' becomes four characters, giving 2400.
    std::string long_text(601, '<');
    EXPECT_EQ(long_text.c_str(), html_escape_form(out, long_text.c_str()));
    std::string fits(600, '<');
    EXPECT_EQ(2400u, std::strlen(html_escape_form(out, fits.c_str())));

    // What is not a recognised escape stays as it is: "&nbsp;", the numbers 0 and 256, a missing
    // ';' and the four-digit "&#0065;".
    struct Case {
        const char* text;
        const char* plain;
    } cases[] = {
        {"a+&lt;b&gt;+&amp;+&#43;+&#34;q&#34;", "a <b> & + \"q\""},
        {"&nbsp;&#;&#0;&#256;&#65", "&nbsp;&#;&#0;&#256;&#65"},
        {"&#65;&#0065;", "A&#0065;"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.plain, html_unescape_form(out, c.text)) << c.text;
    // Output stops at 1000 characters, however long the input.
    std::string many(1500, '+');
    EXPECT_EQ(1000u, std::strlen(html_unescape_form(out, many.c_str())));
}

TEST(MailText, ContentTypes) {
    // Extensions are matched without regard to case, but the type text must agree exactly,
    // capitals included. "x.jpg.txt" counts as a JPEG, so the last extension does not decide;
    // unknown or absent ones give application/octet-stream.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"PHOTO.JPG", "image/JPEG"},
        {"a.jpeg", "image/JPEG"},
        {"page.html", "text/HTML"},
        {"x.jpg.txt", "image/JPEG"},
        {"noext", "application/octet-stream"},
        {"a.zip", "application/x-zip-compressed"},
        {"start.jnlp", "application/x-java-jnlp-file"},
        {"deck.wap", "text/vnd.wap.wml"},
        {"s.css", "text/css"},
        {"run.exe", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.type, mime_type_of(c.name)) << c.name;
}

} // namespace
