// The cipher: known answers, agreement of the fast buffer passes with a literal
// transcription of the algorithm, the stream's properties, and its progress and
// cancel behaviour at the poll points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cipher_reference.h"
#include "core/cipher.h"
#include "core/operation_status.h"
#include "operation_recorder.h"

using namespace cryptor;

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return out;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

std::string RandomKey(std::mt19937& rng, size_t n) {
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Every test has a cipher of its own, starts without window hooks and with a
// clean status. The buffer passes run with an operation context wired to the
// hooks, as the text flow runs them.
class CipherTest : public ::testing::Test, public cryptor::testing::OperationRecorder {
public:
    void InstallHooks(cryptor::testing::StatusHooks hooks) { SetStatusHooks(std::move(hooks)); }
    void PressCancel() { CancelRequested = -1; }

protected:
    void SetUp() override { ResetRecorder(); }
    void TearDown() override { ClearStatusHooks(); }

    void CipherInit(std::string_view key, std::string_view pcc) { cipher_.CipherInit(key, pcc); }
    uint8_t NextKeyByte() { return cipher_.NextKeyByte(); }
    uint8_t EncryptByte(uint8_t b) { return cipher_.EncryptByte(b); }
    uint8_t DecryptByte(uint8_t b) { return cipher_.DecryptByte(b); }
    const CipherState& CurrentCipherState() const { return cipher_.State(); }
    void EncryptBuffer(uint8_t* data, size_t size) { Pass(data, size, true); }
    void DecryptBuffer(uint8_t* data, size_t size) { Pass(data, size, false); }

private:
    // Keeps the cancel flag and the last percentage across the pass, as the
    // passes themselves reset neither.
    void Pass(uint8_t* data, size_t size, bool encrypt) {
        const int16_t cancel = CancelRequested;
        const int16_t last = LastProgress;
        OperationContext& context = Begin();
        CancelRequested = cancel;
        LastProgress = last;
        context.lastPercent = last;
        if (cancel == -1) context.cancel.Request();
        if (encrypt)
            cipher_.EncryptBuffer(data, size, &context);
        else
            cipher_.DecryptBuffer(data, size, &context);
        LastProgress = context.lastPercent;
    }

    Cipher cipher_;
};

// Values from tools/cipher_known_answers.py, the reference transcription of the
// key schedule and generators in Python, written apart from this C++ code.
struct KnownAnswer {
    std::string key, pcc, plainHex, cipherHex;
    int16_t p1First, p2First, p3First;
};

TEST_F(CipherTest, MatchesIndependentKnownAnswers) {
    const KnownAnswer rows[] = {
        {"abcde", "", "00000000000000000000000000000000", "693892181bc822f73e4d595d58017ef6", 152,
         190, 89},
        {"qt2719", "", "48656c6c6f2c20776f726c6421", "d6c0bb9f60c3d5fc1e6f6d0965", 113, 212, 62},
        {"qt2719", "pcc", "48656c6c6f2c20776f726c6421", "604670209832089034936660a0", 113, 212, 29},
        {Bytes({0xE4, 0xF6, 0xFC, 0x80, 0x41}),
         Bytes({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}),
         "00112233445566778899aabbccddeeff", "f6064bef706f26c67a8ba912098869f8", 228, 222, 109},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cipherHex);
        CipherInit(row.key, row.pcc);
        EXPECT_EQ(CurrentCipherState().P1[0], row.p1First);
        EXPECT_EQ(CurrentCipherState().P2[0], row.p2First);
        EXPECT_EQ(CurrentCipherState().P3[0], row.p3First);

        std::vector<uint8_t> bytewise = FromHex(row.plainHex);
        for (auto& b : bytewise)
            b = EncryptByte(b);
        EXPECT_EQ(bytewise, FromHex(row.cipherHex));

        std::vector<uint8_t> buffer = FromHex(row.plainHex);
        CipherInit(row.key, row.pcc);
        EncryptBuffer(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, FromHex(row.cipherHex));
    }
}

// The first keystream byte for the key "abcde", worked through by hand from
// the keyed tables (table entries as read after CipherInit):
//   generator 1: i1 = 1, P1[1] = 452, j1 = (0 + 452 + Feedback 0) mod 463 = 452,
//                swap -> P1[1] = 196, P1[452] = 452; (196 + 452) mod 463 = 185,
//                P1[185] = 341, d = 341 mod 256 = 85
//   generator 2: i2 = 1, P2[1] = 25, j2 = (0 + 25 + 85) mod 251 = 110, P2[110] = 126,
//                (126 + 25) mod 251 = 151, o = P2[151] = 221
//   generator 3: i3 = 1, P3[1] = 135, j3 = (0 + 135 + 221) mod 181 = 175, P3[175] = 112,
//                (112 + 135) mod 181 = 66, e = P3[66] = 55
//   keystream byte (85 + 221 + 55) mod 256 = 105 = 0x69, the first byte of the
//   "abcde" known answer above.
TEST_F(CipherTest, FirstKeystreamByteWorkedByHand) {
    CipherInit("abcde", "");
    const CipherState& st = CurrentCipherState();
    EXPECT_EQ(st.P1[1], 452);
    EXPECT_EQ(st.P1[452], 196);
    EXPECT_EQ(st.P1[185], 341);
    EXPECT_EQ(st.P2[1], 25);
    EXPECT_EQ(st.P2[110], 126);
    EXPECT_EQ(st.P2[151], 221);
    EXPECT_EQ(st.P3[1], 135);
    EXPECT_EQ(st.P3[175], 112);
    EXPECT_EQ(st.P3[66], 55);

    EXPECT_EQ(NextKeyByte(), 0x69);
    EXPECT_EQ(st.i1, 1);
    EXPECT_EQ(st.j1, 452);
    EXPECT_EQ(st.P1[1], 196);
    EXPECT_EQ(st.P1[452], 452);
    EXPECT_EQ(st.j2, 110);
    EXPECT_EQ(st.j3, 175);
    EXPECT_EQ(st.Feedback, 0);  // NextKeyByte alone leaves the feedback to its callers
}

TEST_F(CipherTest, KeyScheduleMatchesLiteralTranscription) {
    std::mt19937 rng(20261216);
    const size_t keyLengths[] = {1, 2, 5, 16, 17, 23, 100, 462, 463, 464, 1000};
    const size_t pccLengths[] = {0, 1, 22, 23, 24, 40};
    for (size_t kl : keyLengths) {
        for (size_t pl : pccLengths) {
            const std::string key = RandomKey(rng, kl);
            const std::string pcc = RandomKey(rng, pl);
            cipher_reference::State ref;
            cipher_reference::Init(ref, key, pcc);
            CipherInit(key, pcc);
            const CipherState& st = CurrentCipherState();
            ASSERT_TRUE(std::equal(std::begin(ref.P1), std::end(ref.P1), st.P1)) << kl << "/" << pl;
            ASSERT_TRUE(std::equal(std::begin(ref.P2), std::end(ref.P2), st.P2)) << kl << "/" << pl;
            ASSERT_TRUE(std::equal(std::begin(ref.P3), std::end(ref.P3), st.P3)) << kl << "/" << pl;
            EXPECT_EQ(st.i1 | st.j1 | st.i2 | st.j2 | st.i3 | st.j3 | st.Feedback, 0);
        }
    }
}

TEST_F(CipherTest, TablesArePermutations) {
    CipherInit("some key", "some pcc");
    const CipherState& st = CurrentCipherState();
    auto isPermutation = [](const int16_t* t, int n) {
        std::vector<int16_t> v(t, t + n);
        std::sort(v.begin(), v.end());
        for (int k = 0; k < n; ++k)
            if (v[k] != k)
                return false;
        return true;
    };
    EXPECT_TRUE(isPermutation(st.P1, 463));
    EXPECT_TRUE(isPermutation(st.P2, 251));
    EXPECT_TRUE(isPermutation(st.P3, 181));
}

// The fast passes keep the tables in another layout; over many keys, lengths
// across the poll interval and mixed use with the byte routines, their output
// and the state they leave must be exactly the literal algorithm's.
TEST_F(CipherTest, BufferPassesMatchLiteralTranscription) {
    std::mt19937 rng(4);
    const size_t lengths[] = {0, 1, 2, 3, 59, 60, 61, 4999, 5000, 5001, 5002, 10001, 65536};
    for (int round = 0; round < 6; ++round) {
        const std::string key = RandomKey(rng, 1 + rng() % 40);
        const std::string pcc = RandomKey(rng, rng() % 30);
        for (size_t n : lengths) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " length " << n);
            const std::vector<uint8_t> plain = RandomBytes(rng, n);

            cipher_reference::State ref;
            cipher_reference::Init(ref, key, pcc);
            std::vector<uint8_t> expected = plain;
            for (auto& b : expected)
                b = cipher_reference::EncryptByte(ref, b);
            // The stream carries on after the pass: a few more bytes by the byte routine.
            const uint8_t tail = cipher_reference::EncryptByte(ref, 0x5A);

            CipherInit(key, pcc);
            std::vector<uint8_t> got = plain;
            EncryptBuffer(got.data(), got.size());
            ASSERT_EQ(got, expected);
            ASSERT_EQ(EncryptByte(0x5A), tail);

            // Decryption: the buffer pass restores the plaintext, and the stream
            // state afterwards equals the reference's after the same bytes.
            cipher_reference::State dref;
            cipher_reference::Init(dref, key, pcc);
            for (uint8_t c : expected)
                cipher_reference::DecryptByte(dref, c);
            CipherInit(key, pcc);
            std::vector<uint8_t> back = expected;
            DecryptBuffer(back.data(), back.size());
            ASSERT_EQ(back, plain);
            ASSERT_EQ(NextKeyByte(), cipher_reference::NextKeyByte(dref));
        }
    }
}

TEST_F(CipherTest, OnlyTheUsedKeyAndPccCharactersMatter) {
    auto firstBytes = [this](const std::string& key, const std::string& pcc) {
        std::vector<uint8_t> v(64, 0);
        CipherInit(key, pcc);
        EncryptBuffer(v.data(), v.size());
        return v;
    };
    const std::string key463(463, 'k');
    const std::string pcc23 = "abcdefghijklmnopqrstuvw";
    EXPECT_EQ(firstBytes(key463 + "tail", "p"), firstBytes(key463, "p"));
    EXPECT_EQ(firstBytes("key1x", pcc23 + "tail"), firstBytes("key1x", pcc23));
    // Letter case is part of the key and of the PCC.
    EXPECT_NE(firstBytes("Secret", ""), firstBytes("secret", ""));
    EXPECT_NE(firstBytes("secret", "Pcc"), firstBytes("secret", "pcc"));
    // The 463rd key character and the 23rd PCC character still count.
    EXPECT_NE(firstBytes(key463, ""), firstBytes(std::string(462, 'k') + "j", ""));
    EXPECT_NE(firstBytes("key1x", pcc23), firstBytes("key1x", pcc23.substr(0, 22) + "W"));
}

TEST_F(CipherTest, PccReachesOnlyTheThirdTable) {
    CipherInit("the same key", "");
    const CipherState without = CurrentCipherState();
    CipherInit("the same key", "a pcc");
    const CipherState with = CurrentCipherState();
    EXPECT_TRUE(std::equal(std::begin(without.P1), std::end(without.P1), with.P1));
    EXPECT_TRUE(std::equal(std::begin(without.P2), std::end(without.P2), with.P2));
    EXPECT_FALSE(std::equal(std::begin(without.P3), std::end(without.P3), with.P3));
    // An empty PCC skips the mixing step, which a PCC of zero bytes would leave
    // unchanged as well.
    CipherInit("the same key", std::string(5, '\0'));
    const CipherState zeros = CurrentCipherState();
    EXPECT_TRUE(std::equal(std::begin(without.P3), std::end(without.P3), zeros.P3));
}

TEST_F(CipherTest, ChangedCiphertextByteGarblesFromThereOn) {
    std::mt19937 rng(7);
    const std::vector<uint8_t> plain = RandomBytes(rng, 20000);
    std::vector<uint8_t> cipher = plain;
    CipherInit("garble key", "x");
    EncryptBuffer(cipher.data(), cipher.size());

    const size_t at = 12345;
    cipher[at] ^= 0x01;
    CipherInit("garble key", "x");
    DecryptBuffer(cipher.data(), cipher.size());

    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + at, cipher.begin()));
    EXPECT_EQ(cipher[at], plain[at] ^ 0x01);  // its own byte: just the flipped bit
    size_t differing = 0;
    for (size_t k = at + 1; k < plain.size(); ++k)
        differing += cipher[k] != plain[k];
    // Random agreement would be 1 in 256; nearly every later byte must differ.
    EXPECT_GT(differing, (plain.size() - at - 1) * 95 / 100);
}

TEST_F(CipherTest, EncryptionAndDecryptionStepsMixOnOneStream) {
    // The byte routines may alternate on one stream (the random prefix does);
    // each step must feed the stream exactly as the literal algorithm does.
    std::mt19937 rng(11);
    const std::vector<uint8_t> plain = RandomBytes(rng, 300);
    std::vector<uint8_t> mixed;
    cipher_reference::State ref;
    cipher_reference::Init(ref, "mix key", "");
    CipherInit("mix key", "");
    for (size_t k = 0; k < plain.size(); ++k) {
        const bool dec = k % 3 == 0;
        const uint8_t got = dec ? DecryptByte(plain[k]) : EncryptByte(plain[k]);
        const uint8_t want = dec ? cipher_reference::DecryptByte(ref, plain[k])
                                 : cipher_reference::EncryptByte(ref, plain[k]);
        ASSERT_EQ(got, want) << k;
    }
}

// --- Progress and cancel -------------------------------------------------------

struct Recorder {
    std::vector<float> draws;
    int polls = 0;
    int cancelAtPoll = -1;  // 1-based poll that presses Cancel
    void Install(CipherTest& test) {
        cryptor::testing::StatusHooks hooks;
        hooks.processEvents = [this, &test] {
            ++polls;
            if (polls == cancelAtPoll)
                test.PressCancel();
        };
        hooks.drawProgress = [this](float p) { draws.push_back(p); };
        test.InstallHooks(hooks);
    }
};

TEST_F(CipherTest, ProgressBandsRoundHalvesToEven) {
    struct Case {
        const char* name;
        size_t size;
        bool encrypt;
        std::vector<float> draws;
    };
    // Poll points at 0, 5000, 10000, ...; p = 56 + 44 i / last (encryption) or
    // 50 i / last (decryption), halves to even. LastProgress starts at 0, so a
    // first decryption value of 0 draws nothing.
    const Case cases[] = {
        // last = 20000: 12.5 -> 12, 25, 37.5 -> 38, 50
        {"decrypt ties", 20001, false, {12, 25, 38, 50}},
        // last = 40000: 61.5 -> 62, 67, 72.5 -> 72, 78, 83.5 -> 84, 89, 94.5 -> 94, 100
        {"encrypt ties", 40001, true, {56, 62, 67, 72, 78, 84, 89, 94, 100}},
        // a pass that ends between poll points draws no final value
        {"encrypt short tail", 7000, true, {56, 87}},
        {"one byte encrypt", 1, true, {100}},
        {"one byte decrypt", 1, false, {50}},
        {"empty", 0, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LastProgress = 0;
        Recorder rec;
        rec.Install(*this);
        std::vector<uint8_t> data(c.size, 0xAB);
        const std::vector<uint8_t> before = data;
        CipherInit("progress", "");
        if (c.encrypt)
            EncryptBuffer(data.data(), data.size());
        else
            DecryptBuffer(data.data(), data.size());
        EXPECT_EQ(rec.draws, c.draws);
        EXPECT_EQ(rec.polls, static_cast<int>(c.size == 0 ? 0 : (c.size - 1) / 5000 + 1));
        if (c.size == 0) {
            EXPECT_EQ(data, before);
        }
    }
}

TEST_F(CipherTest, SamePercentageIsNotRedrawn) {
    Recorder rec;
    rec.Install(*this);
    LastProgress = 56;  // as if already drawn
    std::vector<uint8_t> data(5001, 1);
    CipherInit("progress", "");
    EncryptBuffer(data.data(), data.size());
    EXPECT_EQ(rec.draws, std::vector<float>({100}));
    EXPECT_EQ(LastProgress, 100);
}

TEST_F(CipherTest, CancelStopsAtThePollPoint) {
    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        CancelRequested = 0;
        Recorder rec;
        rec.cancelAtPoll = 3;  // the poll after byte 10000
        rec.Install(*this);
        std::vector<uint8_t> data(30000, 0x33);
        CipherInit("cancel key", "");
        if (encrypt)
            EncryptBuffer(data.data(), data.size());
        else
            DecryptBuffer(data.data(), data.size());
        EXPECT_EQ(rec.polls, 3);
        EXPECT_EQ(CancelRequested, -1);
        // Bytes 0..10000 went through the cipher exactly as without a cancel; the rest is
        // untouched.
        std::vector<uint8_t> full(10001, 0x33);
        ClearStatusHooks();
        CancelRequested = 0;
        CipherInit("cancel key", "");
        if (encrypt)
            EncryptBuffer(full.data(), full.size());
        else
            DecryptBuffer(full.data(), full.size());
        EXPECT_TRUE(std::equal(full.begin(), full.end(), data.begin()));
        EXPECT_TRUE(
            std::all_of(data.begin() + 10001, data.end(), [](uint8_t b) { return b == 0x33; }));
    }
}

// --- Random prefix and entropy pool ----------------------------------------------

TEST_F(CipherTest, RandomPrefixHasItsLengthFirstAndVaries) {
    std::vector<std::string> seen;
    cryptor::EntropyPool pool;
    for (int k = 0; k < 300; ++k) {
        const std::string prefix = k % 2 ? MakeRandomPrefix(&pool) : MakeRandomPrefix();
        ASSERT_GE(prefix.size(), 32u);
        ASSERT_LE(prefix.size(), 255u);
        ASSERT_EQ(static_cast<uint8_t>(prefix[0]), prefix.size());
        seen.push_back(prefix);
        if (k == 150) {
            // With a filled pool as well.
            for (int m = 0; m < 300; ++m)
                pool.AddMouseEntropy(static_cast<float>(m * 37), 15.0f);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST_F(CipherTest, EntropyPoolKeepsTheLast251Moves) {
    cryptor::EntropyPool pool;
    // Fill the pool with moves that each differ from the one before.
    for (int m = 0; m < 300; ++m)
        pool.AddMouseEntropy(static_cast<float>(1000 + m), 7.0f);
    ASSERT_EQ(pool.Bytes().size(), 251u);
    // The last 251 moves, oldest first: (1049 .. 1299) XOR 7, low 8 bits.
    for (size_t k = 0; k < 251; ++k)
        ASSERT_EQ(static_cast<uint8_t>(pool.Bytes()[k]), ((1049 + k) ^ 7) & 0xFF) << k;

    // A move to the same position adds nothing; returning to an earlier one does.
    pool.AddMouseEntropy(1299.0f, 7.0f);
    EXPECT_EQ(static_cast<uint8_t>(pool.Bytes().back()), (1299 ^ 7) & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(pool.Bytes()[0]), (1049 ^ 7) & 0xFF);

    // Positions round to the nearest integer, halves to even, before the XOR.
    struct Move {
        float x, y;
        uint8_t byte;
    };
    const Move moves[] = {
        {2.5f, 0.0f, 2},   {3.5f, 0.0f, 4}, {-1.5f, 0.0f, 0xFE}, {10.4f, 3.6f, 0x0A ^ 0x04},
        {256.0f, 1.0f, 1},
    };
    for (const auto& mv : moves) {
        pool.AddMouseEntropy(mv.x, mv.y);
        EXPECT_EQ(static_cast<uint8_t>(pool.Bytes().back()), mv.byte) << mv.x << "," << mv.y;
        EXPECT_EQ(pool.Bytes().size(), 251u);
    }
    pool.AddMouseEntropy(1299.0f, 7.0f);
    EXPECT_EQ(static_cast<uint8_t>(pool.Bytes().back()), (1299 ^ 7) & 0xFF);
}

// --- Key acceptance --------------------------------------------------------------

TEST(KeyAcceptableTest, Table) {
    struct Row {
        const char* key;
        bool accepted;
    };
    // Rows follow the rule: at least 5 characters, and not two or more whole
    // copies of one block; characters, not bytes, are counted and compared.
    const Row rows[] = {
        {"", false},
        {"abcd", false},    // four characters
        {"abcde", true},    // five different characters
        {"aaaaa", false},   // one character repeated
        {"aaaab", true},    // ... broken at the end
        {"ababab", false},  // three copies of "ab"
        {"abababa", true},  // the last copy is cut short
        {"abcabc", false},  // two copies
        {"abcabcx", true},  // one more character breaks the pattern
        {"Abcabc", true},   // case-sensitive
        {"aabaab", false},  // block "aab"
        {"aabaa", true},
        {"xyzxyzxyzxyz", false},
        {"abcdabcdabc", true},
        {"ab ab ", false},  // blanks count like any character
        {"qt2719", true},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC", false},  // "äöü€": 4 characters, 9 bytes
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC!", true},  // 5 characters
        {"\xCE\xB1\xCE\xB2\xCE\xB1\xCE\xB2", false},      // "αβαβ"
        {"\xCE\xB1\xCE\xB2\xCE\xB1\xCE\xB2\xCE\xB1\xCE\xB2", false},  // "αβαβαβ"
        {"\xF0\x9F\x94\x91\xF0\x9F\x94\x92\xF0\x9F\x94\x91\xF0\x9F\x94\x92", false},  // 2 × 2 emoji
        {"\xF0\x9F\x94\x91\xF0\x9F\x94\x92\xF0\x9F\x94\x91\xF0\x9F\x94\x92\xF0\x9F\x94\x91", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(KeyAcceptable(row.key), row.accepted) << row.key;
}

TEST(KeyAcceptableTest, LongPeriodicKeysAreRefusedQuickly) {
    // A long key that repeats a 999-character block, and the same with its
    // last character changed.
    std::string block;
    for (int k = 0; k < 999; ++k)
        block.push_back(static_cast<char>('a' + k % 26));
    std::string key;
    for (int k = 0; k < 300; ++k)
        key += block;
    EXPECT_FALSE(KeyAcceptable(key));
    key.back() = '#';
    EXPECT_TRUE(KeyAcceptable(key));
}

}  // namespace
