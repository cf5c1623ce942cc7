// Public addresses and the filtering of resolved addresses. `is_public_ip` is also compared
// with Python's ipaddress `is_global` over every row and many random addresses; the ranges
// where the policy differs from Python on purpose are listed below.
#include "app/remote_images/address_policy.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace morv {
namespace {

using Kind = RemoteImageError::Kind;

net::IpAddress ip(std::string_view text) {
    auto a = net::parse_ip_address(text);
    EXPECT_TRUE(a) << text;
    return a ? *a : net::IpAddress::v4({0, 0, 0, 0});
}

// One row serves two tests: PolicyTable checks `is_public`, and the Python comparison reuses only
// the address.
struct Row {
    const char* address;
    bool is_public;
};

// The ranges of the policy with their edges, and the cases it names.
const Row ROWS[] = {
    {"0.0.0.0", false},          {"0.255.255.255", false},   {"1.0.0.0", true},
    {"9.255.255.255", true},     {"10.0.0.0", false},        {"10.255.255.255", false},  {"11.0.0.0", true},
    {"10.1.2.3", false},
    {"100.63.255.255", true},    {"100.64.0.0", false},      {"100.127.255.255", false}, {"100.128.0.0", true},
    {"126.255.255.255", true},   {"127.0.0.0", false},       {"127.0.0.1", false},       {"127.255.255.255", false},
    {"128.0.0.0", true},
    {"169.253.255.255", true},   {"169.254.0.0", false},     {"169.254.255.255", false}, {"169.255.0.0", true},
    {"172.15.255.255", true},    {"172.16.0.0", false},      {"172.31.255.255", false},  {"172.32.0.0", true},
    {"191.255.255.255", true},   {"192.0.0.0", false},       {"192.0.0.255", false},     {"192.0.1.0", true},
    {"192.0.2.0", false},        {"192.0.2.255", false},     {"192.0.3.0", true},
    {"192.88.98.255", true},     {"192.88.99.0", false},     {"192.88.99.255", false},   {"192.88.100.0", true},
    {"192.167.255.255", true},   {"192.168.0.0", false},     {"192.168.255.255", false}, {"192.169.0.0", true},
    {"198.17.255.255", true},    {"198.18.0.0", false},      {"198.19.255.255", false},  {"198.20.0.0", true},
    {"198.51.99.255", true},     {"198.51.100.0", false},    {"198.51.100.255", false},  {"198.51.101.0", true},
    {"203.0.112.255", true},     {"203.0.113.0", false},     {"203.0.113.255", false},   {"203.0.114.0", true},
    {"8.8.8.8", true},           {"223.255.255.255", true},  {"224.0.0.0", false},       {"224.0.0.1", false},
    {"239.255.255.255", false},  {"240.0.0.1", false},       {"255.255.255.255", false},
    // IPv6: only the IPv4-mapped form is unwrapped.
    {"::ffff:8.8.8.8", true},    {"::ffff:192.168.1.1", false}, {"::ffff:127.0.0.1", false},
    {"::ffff:100.64.0.1", false}, {"::ffff:224.0.0.1", false},
    {"::8.8.8.8", false},        {"64:ff9b::808:808", false}, {"::ffff:0:808:808", false},
    {"::", false},               {"::1", false},             {"fe80::1", false},         {"fd00::1", false},
    {"fc00::1", false},          {"ff02::1", false},         {"ff0e::1", false},         {"fec0::1", false},
    {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},      {"2000::", true},
    {"3fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},      {"3ffe:ffff::1", true},     {"4000::1", false},
    {"2001:db8::1", false},      {"2001:db8:ffff::1", false}, {"2001:db9::1", true},     {"2001:db7::1", true},
    {"2001::1", false},          {"2001:0:1::1", false},     {"2001:1ff::1", false},     {"2001:1ff:ffff::1", false},
    {"2001:200::1", true},       {"2002::1", false},         {"2002:ffff::1", false},    {"2003::1", true},
    {"2001:ffff::1", true},      {"3fff::1", false},         {"3fff:ffff::1", false},    {"3ffe::1", true},
    {"2400:cb00::1", true},      {"2606:4700::1", true},
};

TEST(RemotePublicIp, PolicyTable) {
    for (const Row& r : ROWS)
        EXPECT_EQ(is_public_ip(ip(r.address)), r.is_public) << r.address;
}

// Only `base` and `bits` take part in matching; `text` and `why` document the entry, so a changed
// range has to be changed in both forms.
struct Cidr {
    const char* text;
    const char* base;
    unsigned bits;
    const char* why;
};

// Where the policy and Python's `is_global` part on purpose. Addresses inside are left out of
// the comparison; the table above pins what the policy says for them.
const Cidr DIFFERENT_ON_PURPOSE[] = {
    {"192.0.0.0/24", "192.0.0.0", 24, "the policy refuses all protocol assignments; Python only some"},
    {"192.88.99.0/24", "192.88.99.0", 24, "6to4 relay anycast, which Python counts as global"},
    {"224.0.0.0/4", "224.0.0.0", 4, "multicast, which Python 3.11 counts as global"},
    {"::ffff:0:0/96", "::ffff:0:0", 96, "IPv4-mapped, judged as its IPv4 address; Python never counts it global"},
    {"2002::/16", "2002::", 16, "6to4, which Python 3.11 counts as global"},
    {"3fff::/16", "3fff::", 16, "documentation: all of it here, only 3fff::/20 in newer Python, none in 3.11"},
    {"2001::/23", "2001::", 23, "IETF protocol assignments: newer Python exempts a few, the policy none"},
};

// Outside 2000::/3 the policy refuses everything; Python 3.11 refuses only these, so the rest
// of that space differs on purpose too.
const Cidr PYTHON_NOT_GLOBAL_OUTSIDE_2000[] = {
    {"::/128", "::", 128, ""},       {"::1/128", "::1", 128, ""}, {"100::/64", "100::", 64, ""},
    {"fc00::/7", "fc00::", 7, ""},   {"fe80::/10", "fe80::", 10, ""},
};

// Tells whether the first c.bits bits of the address equal those of the base. An address of the
// other family is never inside, and that check also keeps the byte index below within both
// addresses.
bool inside(const net::IpAddress& a, const Cidr& c) {
    const auto base = net::parse_ip_address(c.base);
    if (!base || base->is_v4() != a.is_v4())
        return false;
    const auto x = a.bytes(), y = base->bytes();
    // Goes through the bits from the most significant one, so prefixes need not end on a byte. For
    // 2001::/23, bits 16 to 22 are the top seven bits of the third byte: 2001:1ff:: has 0x01 there
    // and matches, while 2001:200:: has 0x02 and does not.
    for (unsigned i = 0; i < c.bits; ++i) {
        const unsigned bit = 7 - i % 8;
        if (((x[i / 8] >> bit) & 1) != ((y[i / 8] >> bit) & 1))
            return false;
    }
    return true;
}

// True means the address is left out of the comparison with Python. The order matters: the listed
// exceptions come first because several of them lie inside IPv4 or 2000::/3, which the next step
// would otherwise send to the comparison.
bool differs_on_purpose(const net::IpAddress& a) {
    for (const Cidr& c : DIFFERENT_ON_PURPOSE)
        if (inside(a, c))
            return true;
    // In IPv4 and 2000::/3 the two are expected to agree wherever no exception applies.
    if (a.is_v4() || inside(a, {"2000::/3", "2000::", 3, ""}))
        return false;
    // Outside 2000::/3 only ranges that Python refuses as well can be compared. So fe80::1 is
    // compared, since both say no, while 4000::1 is skipped because only the policy refuses it.
    for (const Cidr& c : PYTHON_NOT_GLOBAL_OUTSIDE_2000)
        if (inside(a, c))
            return false;
    return true;
}

// Python's `ipaddress.ip_address(text).is_global` for each address, or nothing when Python
// cannot be run.
std::vector<bool> python_is_global(const std::vector<std::string>& addresses) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and `folder`
    // then holds the real name.
    std::string folder = (std::filesystem::temp_directory_path() / "morv-ip-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        return {};
    const std::string list = folder + "/addresses";
    {
        // The inner block closes the stream, which flushes the list to disk before Python opens
        // it.
        std::ofstream f(list);
        for (const auto& a : addresses)
            f << a << "\n";
    }
    // Python prints one digit per input line, all on one line, so the position of a digit is the
    // position of its address.
    const std::string command =
        "python3 -c 'import ipaddress, sys; print(\"\".join(\"1\" if ipaddress.ip_address(l.strip()).is_global "
        "else \"0\" for l in open(sys.argv[1])))' '" + list + "'";
    std::vector<bool> result;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        // Must be an int: fgetc returns EOF outside the range of unsigned char, and a char could
        // not tell the two apart.
        int c;
        // Takes only the digits, which skips the newline that print adds.
        while ((c = std::fgetc(p)) != EOF)
            if (c == '0' || c == '1')
                result.push_back(c == '1');
        // An exit status other than zero also covers a Python that is not installed or that
        // stopped on an address; digits read until then are thrown away.
        if (::pclose(p) != 0)
            result.clear();
    }
    // The error_code overload does not throw on a failed removal, so cleaning up can't change the
    // outcome.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Results are matched to addresses by index alone, so a short or long answer would pair them
    // wrongly. An empty vector tells the caller that there is no usable answer.
    if (result.size() != addresses.size())
        result.clear();
    return result;
}

std::vector<net::IpAddress> random_addresses() {
    // A fixed seed gives the same addresses on every run, so a failure can be reproduced. Adding
    // or moving a draw changes all addresses after it.
    std::mt19937 rng(1105);
    std::vector<net::IpAddress> out;
    const auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    for (int i = 0; i < 3000; ++i)
        out.push_back(net::IpAddress::v4({byte(), byte(), byte(), byte()}));
    // Most IPv6 space lies outside 2000::/3; aim at the prefixes that matter.
    const std::array<std::uint8_t, 4> PREFIXES[] = {
        {0x20, 0x01, 0x00, 0x00}, {0x20, 0x01, 0x01, 0x00}, {0x20, 0x01, 0x0d, 0xb8}, {0x20, 0x02, 0, 0},
        {0x3f, 0xff, 0, 0},       {0xfe, 0x80, 0, 0},       {0xfc, 0x00, 0, 0},       {0xff, 0x02, 0, 0},
        {0x00, 0x64, 0xff, 0x9b}, {0x01, 0x00, 0, 0},       {0x24, 0x00, 0, 0},       {0x2a, 0x00, 0, 0},
    };
    for (int i = 0; i < 3000; ++i) {
        std::array<std::uint8_t, 16> b{};
        for (auto& x : b)
            x = byte();
        // The four cases take turns, so each yields 750 of the 3000 IPv6 addresses.
        switch (i % 4) {
        case 0:  // global unicast
            // Keeps the low five bits and sets the top three to 001, which is 2000::/3: 0x00
            // becomes 0x20 and 0xFF becomes 0x3F.
            b[0] = static_cast<std::uint8_t>(0x20 | (b[0] & 0x1F));
            break;
        case 1: {  // a named prefix, sometimes with fewer random bits
            const auto& p = PREFIXES[rng() % std::size(PREFIXES)];
            // Replaces the first four bytes only; the other twelve stay random.
            std::copy(p.begin(), p.end(), b.begin());
            // About half the time the third group is zeroed too, which gives addresses closer to
            // the start of the prefix.
            if (rng() % 2)
                b[4] = b[5] = 0;
            break;
        }
        case 2:  // IPv4-mapped
            // Ten zero bytes and two 0xFF bytes make the ::ffff:0:0/96 prefix, and the last four
            // bytes remain a random IPv4 address.
            std::fill(b.begin(), b.begin() + 10, 0);
            b[10] = b[11] = 0xFF;
            break;
        default:  // anywhere
            break;
        }
        out.push_back(net::IpAddress::v6(b));
    }
    return out;
}

// `all`, `texts` and `python` run in parallel: index i is the same address in each. Every address
// goes to Python, even those skipped later, which keeps the indexes aligned.
TEST(RemotePublicIp, AgreesWithPythonOutsideTheListedRanges) {
    std::vector<net::IpAddress> all;
    for (const Row& r : ROWS)
        all.push_back(ip(r.address));
    for (const auto& a : random_addresses())
        all.push_back(a);
    std::vector<std::string> texts;
    for (const auto& a : all)
        texts.push_back(net::to_string(a));
    const std::vector<bool> python = python_is_global(texts);
    // Has to be fatal, because the loop below indexes `python` by positions in `all`, and a failed
    // run returns an empty vector.
    ASSERT_EQ(python.size(), all.size()) << "python3 could not be run";
    std::size_t compared = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (differs_on_purpose(all[i]))
            continue;
        ++compared;
        EXPECT_EQ(is_public_ip(all[i]), python[i]) << texts[i];
    }
    // Most of the addresses must really have been compared.
    EXPECT_GT(compared, all.size() / 2);
}

// ---- Resolved addresses ----

net::SocketAddress sock(std::string_view text, std::uint16_t port = 443) { return {ip(text), port}; }

std::string outcome(const RemoteResult<AddressList>& r) {
    if (!r)
        return "!" + remote_image_debug(r.error());
    std::string out;
    for (const auto& a : *r)
        out += (out.empty() ? "" : " ") + net::to_string(a.ip) + "/" + std::to_string(a.port);
    return out;
}

TEST(RemoteResolvedAddresses, KeepTheFirstSixteenDistinctInOrder) {
    std::vector<net::SocketAddress> twenty;
    std::string first_sixteen;
    // Builds twenty distinct addresses but expects only .1 to .16: the last four are dropped
    // without an error, and the order is kept.
    for (int i = 1; i <= 20; ++i) {
        twenty.push_back(sock("93.184.216." + std::to_string(i)));
        if (i <= 16)
            first_sixteen += (i > 1 ? " " : "") + ("93.184.216." + std::to_string(i)) + "/443";
    }
    EXPECT_EQ(outcome(filter_resolved_addresses(twenty, std::nullopt)), first_sixteen);

    // Duplicates count once; the same address on another port is another socket address.
    const net::SocketAddress dup[] = {sock("8.8.8.8"), sock("2606:4700::1"), sock("8.8.8.8"), sock("8.8.8.8", 8443),
                                      sock("2606:4700::1")};
    EXPECT_EQ(outcome(filter_resolved_addresses(dup, std::nullopt)), "8.8.8.8/443 2606:4700::1/443 8.8.8.8/8443");

    // Sixteen distinct after many repeats.
    std::vector<net::SocketAddress> repeats;
    for (int i = 0; i < 40; ++i)
        repeats.push_back(sock("1.1.1." + std::to_string(1 + i % 18)));
    EXPECT_EQ(filter_resolved_addresses(repeats, std::nullopt)->size(), 16u);
}

TEST(RemoteResolvedAddresses, OneNonPublicAddressRefusesTheHost) {
    const std::vector<std::vector<net::SocketAddress>> lists = {
        {sock("8.8.8.8"), sock("10.0.0.1")},
        {sock("127.0.0.1"), sock("8.8.8.8")},
        {sock("2606:4700::1"), sock("::1")},
        {sock("2606:4700::1"), sock("::ffff:192.168.0.1")},
        {sock("fe80::1")},
    };
    // The good addresses are not kept: a single bad one refuses the whole list, wherever it stands
    // and whichever family it belongs to.
    for (const auto& list : lists)
        EXPECT_EQ(outcome(filter_resolved_addresses(list, std::nullopt)), "!PrivateAddress");
    // Also when it comes after the sixteen that would be kept.
    std::vector<net::SocketAddress> late;
    for (int i = 1; i <= 20; ++i)
        late.push_back(sock("93.184.216." + std::to_string(i)));
    // This is entry 21, past the limit of sixteen. A filter that stopped once it had enough
    // addresses would miss it, so the check has to cover the full list.
    late.push_back(sock("192.168.1.1"));
    EXPECT_EQ(outcome(filter_resolved_addresses(late, std::nullopt)), "!PrivateAddress");
}

TEST(RemoteResolvedAddresses, NothingResolvedIsDns) {
    EXPECT_EQ(outcome(filter_resolved_addresses({}, std::nullopt)), "!Dns");
    // The exempt endpoint only excuses an address that was resolved; it is never added as an
    // answer of its own.
    EXPECT_EQ(outcome(filter_resolved_addresses({}, sock("127.0.0.1", 4443))), "!Dns");
}

TEST(RemoteResolvedAddresses, OnlyTheExactExemptEndpointPasses) {
    const auto fixture = sock("127.0.0.1", 4443);
    // Listed twice to show that duplicates of the exempt endpoint are merged like those of public
    // addresses.
    const net::SocketAddress just_fixture[] = {fixture, fixture};
    EXPECT_EQ(outcome(filter_resolved_addresses(just_fixture, fixture)), "127.0.0.1/4443");
    const net::SocketAddress other_port[] = {fixture, sock("127.0.0.1", 4444)};
    EXPECT_EQ(outcome(filter_resolved_addresses(other_port, fixture)), "!PrivateAddress");
    const net::SocketAddress other_ip[] = {sock("127.0.0.2", 4443)};
    EXPECT_EQ(outcome(filter_resolved_addresses(other_ip, fixture)), "!PrivateAddress");
    // An exempt address does not spoil a list of public ones, and both are kept in the order
    // given.
    const net::SocketAddress mixed[] = {sock("8.8.8.8"), fixture};
    EXPECT_EQ(outcome(filter_resolved_addresses(mixed, fixture)), "8.8.8.8/443 127.0.0.1/4443");
    // Without it, the fixture is a loopback address like any other.
    EXPECT_EQ(outcome(filter_resolved_addresses(just_fixture, std::nullopt)), "!PrivateAddress");
}

}  // namespace
}  // namespace morv
