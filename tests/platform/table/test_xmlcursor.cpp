// XML with an inline schema, and rows alone, read into cursors.

#include "platform/table/xmlcursor.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace xb;

namespace {

// The schema declares eight columns, one for each type mapping under test. The first contact fills
// them all. The second leaves out notes, seen and rate and marks since as nil, so both ways of
// having no value occur.
const char* kWithSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<VFPData>
  <xsd:schema id="VFPData" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:msdata="urn:schemas-microsoft-com:xml-msdata">
    <xsd:element name="VFPData" msdata:IsDataSet="true">
      <xsd:complexType>
        <xsd:choice maxOccurs="unbounded">
          <xsd:element name="contact" minOccurs="0" maxOccurs="unbounded">
            <xsd:complexType>
              <xsd:sequence>
                <xsd:element name="id" type="xsd:int"/>
                <xsd:element name="company">
                  <xsd:simpleType><xsd:restriction base="xsd:string"><xsd:maxLength value="30"/></xsd:restriction></xsd:simpleType>
                </xsd:element>
                <xsd:element name="balance">
                  <xsd:simpleType><xsd:restriction base="xsd:decimal"><xsd:totalDigits value="10"/><xsd:fractionDigits value="2"/></xsd:restriction></xsd:simpleType>
                </xsd:element>
                <xsd:element name="notes" type="xsd:string" minOccurs="0"/>
                <xsd:element name="active" type="xsd:boolean"/>
                <xsd:element name="since" type="xsd:date" minOccurs="0"/>
                <xsd:element name="seen" type="xsd:dateTime" minOccurs="0"/>
                <xsd:element name="rate" type="xsd:double" minOccurs="0"/>
              </xsd:sequence>
            </xsd:complexType>
          </xsd:element>
        </xsd:choice>
      </xsd:complexType>
    </xsd:element>
  </xsd:schema>
  <contact><id>1</id><company>Acme &amp; Sons</company><balance>1234.5</balance><notes>first</notes><active>true</active><since>2024-02-29</since><seen>2024-02-29T10:11:12</seen><rate>0.25</rate></contact>
  <contact><id>2</id><company>Bolt</company><balance>-3</balance><active>false</active><since xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:nil="true"/></contact>
</VFPData>)";

} // namespace

TEST(XmlCursor, InlineSchemaGivesTheColumnTypes)
{
    QString error;
    TablePtr t = xmlToCursor(QString::fromUtf8(kWithSchema), QStringLiteral("xc"), &error);
    // Without a table the rest would dereference null, so the test stops here and prints the
    // reader's own message.
    ASSERT_TRUE(t) << error.toStdString();
    const auto& f = t->fields();
    ASSERT_EQ(f.size(), 8);
    // The letters follow the order of the schema's elements. A string with a maxLength becomes C,
    // while the unbounded notes string becomes M; xsd:decimal gives N and xsd:double gives B.
    const char types[] = {'I', 'C', 'N', 'M', 'L', 'D', 'T', 'B'};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f[i].type, types[i]) << f[i].name.toStdString();
    // The column width comes from maxLength 30 and the decimals from fractionDigits 2, so the
    // facets inside a simpleType have to be read as well as the type names.
    EXPECT_EQ(f[1].width, 30);
    EXPECT_EQ(f[2].decimals, 2);
    ASSERT_EQ(t->recordCount(), 2);
    // Records count from 1 but fields from 0, so value(1, 0) is the id of the first contact.
    EXPECT_EQ(t->value(1, 0).toInt(), 1);
    // The company column is 30 wide, so trailing blanks are trimmed before comparing. The expected
    // text also shows that "&amp;" arrives as a plain "&".
    EXPECT_EQ(t->value(1, 1).toString().trimmed(), QStringLiteral("Acme & Sons"));
    EXPECT_DOUBLE_EQ(t->value(1, 2).toDouble(), 1234.5);
    EXPECT_EQ(t->value(1, 3).toString(), QStringLiteral("first"));
    EXPECT_TRUE(t->value(1, 4).toBool());
    EXPECT_EQ(t->value(1, 5).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(t->value(1, 6).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(10, 11, 12)));
    EXPECT_DOUBLE_EQ(t->value(1, 7).toDouble(), 0.25);
    // Missing and nil elements are nulls.
    EXPECT_TRUE(t->value(2, 3).isNull());
    // The since element is present here but carries xsi:nil, unlike notes, which is absent from
    // this contact; both end as null.
    EXPECT_TRUE(t->value(2, 5).isNull());
    // The word "false" has to be read by its meaning, not as a non-empty text.
    EXPECT_FALSE(t->value(2, 4).toBool());
}

TEST(XmlCursor, RowsWithoutSchemaAndBadInput)
{
    QString error;
    // Without a schema the columns come from the attributes of the rows. The second row brings an
    // attribute that the first lacks, so the column list cannot be taken from the first row alone.
    TablePtr t = xmlToCursor(QStringLiteral("<root xmlns:sql=\"urn:schemas-microsoft-com:xml-sql\">"
                                            "<row id=\"7\" name=\"Zoë\"/><row id=\"12\" name=\"Al\" extra=\"x\"/></root>"),
                             QStringLiteral("raw"), &error);
    ASSERT_TRUE(t) << error.toStdString();
    ASSERT_EQ(t->fieldCount(), 3);
    // Column names are put in upper case: the attribute "id" becomes ID.
    EXPECT_EQ(t->fields()[0].name, QStringLiteral("ID"));
    EXPECT_EQ(t->fields()[0].type, 'C');
    // The width is that of the longest value: "7" has one character and "12" has two. The column
    // stays of type C although both values are digits, since no schema says otherwise.
    EXPECT_EQ(t->fields()[0].width, 2);
    EXPECT_EQ(t->value(1, 1).toString().trimmed(), QStringLiteral("Zoë"));
    // The first row has no "extra" attribute, so its field is null, not an empty text.
    EXPECT_TRUE(t->value(1, 2).isNull());
    EXPECT_EQ(t->value(2, 2).toString().trimmed(), QStringLiteral("x"));

    // The reason is a piece of text that the error message must contain, not the whole message.
    // The last entry is well-formed and has a schema, but its value does not fit xsd:int, and the
    // message has to quote that value.
    struct Bad {
        const char* xml;
        const char* reason;
    } bad[] = {
        {"<root><row a=\"1\"></root>", "not well-formed"},
        {"not xml at all", "not well-formed"},
        {"<root/>", "no rows"},
        {"<d><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:element name=\"d\"><xsd:complexType>"
         "<xsd:choice><xsd:element name=\"r\"><xsd:complexType><xsd:sequence><xsd:element name=\"n\" type=\"xsd:int\"/>"
         "</xsd:sequence></xsd:complexType></xsd:element></xsd:choice></xsd:complexType></xsd:element></xsd:schema>"
         "<r><n>twelve</n></r></d>",
         "twelve"},
    };
    for (const Bad& b : bad) {
        // Clearing the text keeps a message from the previous entry from satisfying the check when
        // this one reports nothing.
        error.clear();
        EXPECT_FALSE(xmlToCursor(QString::fromUtf8(b.xml), QStringLiteral("b"), &error)) << b.xml;
        EXPECT_TRUE(error.contains(QLatin1String(b.reason))) << error.toStdString();
    }
    // Both kinds of quote are escaped too, so the result also fits inside an attribute value,
    // whichever quote encloses it.
    EXPECT_EQ(xmlEscape(QStringLiteral("a<b>&\"'")), QStringLiteral("a&lt;b&gt;&amp;&quot;&apos;"));
}
