// IP address texts read and written by the system's own routines.
#include "platform/net/net.hpp"

#include <gtest/gtest.h>

namespace morv::net {
namespace {

TEST(NetIpAddress, ReadsAndWritesBothFamilies) {
    const struct {
        const char* in;
        bool v4;
        const char* out;
    } cases[] = {
        {"192.0.2.1", true, "192.0.2.1"},
        {"0.0.0.0", true, "0.0.0.0"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"2001:DB8:0:0::1", false, "2001:db8::1"},
        {"::", false, "::"},
        {"::ffff:1.2.3.4", false, "::ffff:1.2.3.4"},
        {"0:0:0:0:0:ffff:0102:0304", false, "::ffff:1.2.3.4"},
        {"1:2:3:4:5:6:7:8", false, "1:2:3:4:5:6:7:8"},
    };
    for (const auto& c : cases) {
        auto a = parse_ip_address(c.in);
        ASSERT_TRUE(a) << c.in;
        EXPECT_EQ(a->is_v4(), c.v4) << c.in;
        EXPECT_EQ(a->bytes().size(), c.v4 ? 4u : 16u);
        EXPECT_EQ(to_string(*a), c.out);
        EXPECT_EQ(parse_ip_address(to_string(*a)), a) << c.in;
    }
    EXPECT_EQ(parse_ip_address("10.1.2.3"), IpAddress::v4({10, 1, 2, 3}));
}

TEST(NetIpAddress, RefusesUrlFormsAndJunk) {
    for (std::string_view text : std::initializer_list<std::string_view>{"", "127.1", "0x7f.0.0.1", "1.2.3.4.5", "1.2.3.256", " 1.2.3.4", "1.2.3.4 ",
                                  "[::1]", "fe80::1%eth0", "1::2::3", "example.com",
                                  std::string_view("1.2.3.4\0junk", 12)}) {
        EXPECT_FALSE(parse_ip_address(text)) << text;
    }
}

TEST(NetIpAddress, FamiliesNeverCompareEqual) {
    // The same bytes in both families are different addresses.
    EXPECT_NE(IpAddress::v4({0, 0, 0, 0}), IpAddress::v6({}));
    const SocketAddress a{IpAddress::v4({1, 2, 3, 4}), 443};
    EXPECT_EQ(a, (SocketAddress{IpAddress::v4({1, 2, 3, 4}), 443}));
    EXPECT_NE(a, (SocketAddress{IpAddress::v4({1, 2, 3, 4}), 8443}));
}

}  // namespace
}  // namespace morv::net
