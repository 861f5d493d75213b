// The main hash and the PV hash: entry layout, buckets, the three stores, the
// replacement rule and the age stamp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/position.h"
#include "board/setup.h"
#include "search/hash.h"
#include "support/engine_env.h"

namespace {

// The stamp a written entry must carry; rows give other entries lower or equal ages to steer the
// replacement.
const uint16_t AGE = 100;
// Must not be 0, or the zeroed entries of an empty bucket would match it.
const uint32_t LOW = 0x12345678;
// A multiple of four, so it survives the masking of both tables and names the same entry number,
// 3108, in each.
const uint32_t BUCKET = 4 * 777;  // first entry of the bucket the tests use

// The high half of a key selects the bucket and the low half is what an entry stores, so the two
// can be chosen independently. Entry 3108 is 0xC24, which with LOW gives the key
// 0x00000C2412345678.
ZobristKey key_in_bucket(uint32_t first_entry, uint32_t low) { return ((ZobristKey)first_entry << 32) | low; }

// The fields fill all 16 bytes, as the layout test checks, so there is no padding to upset memcmp,
// and the reserved field is compared too.
bool same_entry(const HashEntry& a, const HashEntry& b) { return memcmp(&a, &b, sizeof a) == 0; }
// Compares field by field because the bytes after singular_depth are not covered by the named
// fields.
bool same_entry(const PvHashEntry& a, const PvHashEntry& b) {
    return a.key_low == b.key_low && a.age == b.age && a.move == b.move && a.value == b.value &&
           a.singular_bound == b.singular_bound && a.depth == b.depth && a.singular_depth == b.singular_depth;
}

std::string text(const HashEntry& e) {
    char s[160];
    snprintf(s, sizeof s, "{key %08x age %u move %04x lower %d/%u upper %d/%u reserved %u}", e.key_low, e.age, e.move,
             e.lower_bound, e.lower_depth, e.upper_bound, e.upper_depth, e.reserved);
    return s;
}
std::string text(const PvHashEntry& e) {
    char s[160];
    snprintf(s, sizeof s, "{key %08x age %u move %04x value %d/%u singular %d/%u}", e.key_low, e.age, e.move, e.value,
             e.depth, e.singular_bound, e.singular_depth);
    return s;
}

// Works on one bucket of each table with the current record's key pointing
// into it, and puts the key and the age back afterwards.
class HashStores : public ::testing::Test {
protected:
    ZobristKey saved_key;
    uint16_t saved_age;
    // The stores take no key argument; they file under cur_state->key, so that key is pointed at
    // the test bucket. Only the four entries of that bucket are cleared in each table, so a test
    // in this fixture should stay inside it.
    void SetUp() override {
        saved_key = cur_state->key;
        saved_age = hash_age;
        hash_age = AGE;
        memset(hash_table + BUCKET, 0, 4 * sizeof(HashEntry));
        memset(pv_hash_table + BUCKET, 0, 4 * sizeof(PvHashEntry));
        cur_state->key = key_in_bucket(BUCKET, LOW);
    }
    // Empties the bucket again so that no made-up entry is left for later tests, then gives the
    // current record back its real key.
    void TearDown() override {
        memset(hash_table + BUCKET, 0, 4 * sizeof(HashEntry));
        memset(pv_hash_table + BUCKET, 0, 4 * sizeof(PvHashEntry));
        cur_state->key = saved_key;
        hash_age = saved_age;
    }
    HashEntry* bucket() { return hash_table + BUCKET; }
    PvHashEntry* pv_bucket() { return pv_hash_table + BUCKET; }
};

TEST(HashLayout, EntriesAreSixteenBytesWithTheirFieldsInOrder) {
    // Four entries of 16 bytes make the 64 bytes of a bucket, so a change of size also breaks the
    // alignment checked in the next test.
    EXPECT_EQ(sizeof(HashEntry), 16u);
    EXPECT_EQ(offsetof(HashEntry, key_low), 0u);
    EXPECT_EQ(offsetof(HashEntry, age), 4u);
    EXPECT_EQ(offsetof(HashEntry, move), 6u);
    EXPECT_EQ(offsetof(HashEntry, lower_bound), 8u);
    EXPECT_EQ(offsetof(HashEntry, upper_bound), 10u);
    EXPECT_EQ(offsetof(HashEntry, reserved), 12u);
    EXPECT_EQ(offsetof(HashEntry, lower_depth), 14u);
    EXPECT_EQ(offsetof(HashEntry, upper_depth), 15u);
    EXPECT_EQ(sizeof(PvHashEntry), 16u);
    EXPECT_EQ(offsetof(PvHashEntry, key_low), 0u);
    EXPECT_EQ(offsetof(PvHashEntry, age), 4u);
    EXPECT_EQ(offsetof(PvHashEntry, move), 6u);
    EXPECT_EQ(offsetof(PvHashEntry, value), 8u);
    EXPECT_EQ(offsetof(PvHashEntry, singular_bound), 10u);
    EXPECT_EQ(offsetof(PvHashEntry, depth), 12u);
    EXPECT_EQ(offsetof(PvHashEntry, singular_depth), 13u);
}

// Each bucket is one cache line: four entries from a multiple of four in a
// page-aligned table.
TEST(HashLayout, BucketsAreAlignedGroupsOfFourInPageAlignedTables) {
    ASSERT_NE(hash_table, nullptr);
    ASSERT_NE(pv_hash_table, nullptr);
    EXPECT_EQ((uintptr_t)hash_table % 4096, 0u);
    EXPECT_EQ((uintptr_t)pv_hash_table % 4096, 0u);
    // Subtracting 4 from a power of two leaves a mask that keeps the index inside the table and
    // clears its two lowest bits. With 4096 entries it would be 0xFFC.
    EXPECT_EQ(hash_mask, hash_entry_count - 4);
    EXPECT_EQ(hash_entry_count & (hash_entry_count - 1), 0);
    // Picked for the edges: all bits clear, all bits set, and high halves ending in 3 and D, whose
    // two lowest bits must be dropped to reach the start of a bucket.
    const ZobristKey keys[] = {0, ~(ZobristKey)0, 0x0000000300000000ULL, 0xFFFFFFFDFFFFFFFFULL, 0x123456789ABCDEF0ULL,
                               0x8000000080000000ULL};
    for (ZobristKey key : keys) {
        const ptrdiff_t first = hash_bucket(key) - hash_table;
        EXPECT_EQ(first, (ptrdiff_t)((uint32_t)(key >> 32) & (uint32_t)(hash_entry_count - 4))) << std::hex << key;
        EXPECT_EQ(first % 4, 0);
        // Follows from the page-aligned base and a first index divisible by four: 4 * 16 = 64
        // bytes.
        EXPECT_EQ((uintptr_t)hash_bucket(key) % 64, 0u);
        const ptrdiff_t pv_first = pv_hash_bucket(key) - pv_hash_table;
        // Shifting by 34 drops the low half and the two lowest bits of the high half, and 18 bits
        // then number the bucket. For 0x123456789ABCDEF0 the bucket is 0x1159E, whose first entry
        // is 0x45678.
        EXPECT_EQ(pv_first, (ptrdiff_t)((key >> 34) & 0x3FFFF) * 4) << std::hex << key;
        EXPECT_EQ((uintptr_t)pv_hash_bucket(key) % 64, 0u);
    }
}

// The probe takes the first entry of the bucket whose low key half matches;
// a key with low half 0 matches a zeroed entry, which holds no move and no
// bound.
TEST_F(HashStores, ProbeTakesTheFirstMatchInTheBucket) {
    EXPECT_EQ(hash_probe(cur_state->key), nullptr);
    bucket()[1].key_low = LOW;
    // A duplicate further on, to show that the search stops at the first match.
    bucket()[3].key_low = LOW;
    EXPECT_EQ(hash_probe(cur_state->key), bucket() + 1);
    // The same low half does not count in a neighbouring bucket.
    EXPECT_EQ(hash_probe(key_in_bucket(BUCKET + 4, LOW)), nullptr);
    const HashEntry* zeroed = hash_probe(key_in_bucket(BUCKET, 0));
    ASSERT_EQ(zeroed, bucket());
    EXPECT_EQ(zeroed->move, 0);
    EXPECT_EQ(zeroed->lower_depth, 0);
    EXPECT_EQ(zeroed->upper_depth, 0);
    pv_bucket()[2].key_low = LOW;
    EXPECT_EQ(pv_hash_probe(cur_state->key), pv_bucket() + 2);
}

enum StoreKind { LOWER, UPPER };

struct StoreCase {
    const char* why;
    // Entries a row leaves out are zero-initialised, so {} is an empty bucket; key 0 differs from
    // LOW and is never taken for the stored position.
    HashEntry before[4];  // key_low 0 stands for another position's key
    StoreKind kind;
    // For UPPER rows the move is 0 and unused, since hash_store_upper takes none.
    int32_t move, value, depth;
    int written;  // entry of the bucket the store writes
    HashEntry after;
};

// Equals the low half of the key that SetUp installs, so an entry holding it is found and updated
// instead of competing for replacement.
const uint32_t K = LOW;
const uint32_t O = 0x0BADF00D;  // another position in the same bucket

// Entries read key, age, move, lower bound, upper bound, reserved, lower depth, upper depth.
// Without a match the entry with the smallest age * 8 + deeper depth goes, the first on ties. In
// the row with the older but deeper entry the scores are 99 * 8 + 20 = 812, 811, 812 and 813, so
// entry 1 is written. A matching entry is updated whatever its score. Bounds may cross: a lower
// bound of 30 at depth 6 leaves an upper bound of 10 at depth 7 alone, so readers cannot rely on
// lower <= upper.
const StoreCase store_cases[] = {
    {"a new lower bound leaves the upper bound absent",
     {}, LOWER, 0x1234, -50, 7, 0, {K, AGE, 0x1234, -50, 0, 0, 7, 0}},
    {"a new upper bound has no move and leaves the lower bound absent",
     {}, UPPER, 0, 75, 9, 0, {K, AGE, 0, 0, 75, 0, 0, 9}},
    {"the move's low 16 bits are stored",
     {}, LOWER, 0x31234, 5, 3, 0, {K, AGE, 0x1234, 5, 0, 0, 3, 0}},
    {"a new entry clears the reserved field",
     {{O, 1, 0x0999, 4, 4, 0xFFFF, 1, 1}, {O, 2, 0, 0, 0, 0, 9, 9}, {O, 2, 0, 0, 0, 0, 9, 9}, {O, 2, 0, 0, 0, 0, 9, 9}},
     UPPER, 0, 12, 2, 0, {K, AGE, 0, 0, 12, 0, 0, 2}},
    {"a lower bound of equal depth overwrites bound and move",
     {{K, 5, 0x0111, 10, 50, 7, 8, 8}}, LOWER, 0x0222, 20, 8, 0, {K, AGE, 0x0222, 20, 50, 7, 8, 8}},
    {"a shallower lower bound refreshes the age only",
     {{K, 5, 0x0111, 10, 50, 7, 9, 3}}, LOWER, 0x0222, 20, 8, 0, {K, AGE, 0x0111, 10, 50, 7, 9, 3}},
    {"a shallower lower bound gives a moveless entry its move",
     {{K, 5, 0, 10, 50, 7, 9, 3}}, LOWER, 0x0222, 20, 8, 0, {K, AGE, 0x0222, 10, 50, 7, 9, 3}},
    {"a lower bound above the upper bound raises it when at least as deep",
     {{K, 5, 0x0111, -5, 10, 0, 4, 6}}, LOWER, 0x0222, 30, 6, 0, {K, AGE, 0x0222, 30, 30, 0, 6, 6}},
    {"a lower bound above a deeper upper bound leaves it",
     {{K, 5, 0x0111, -5, 10, 0, 4, 7}}, LOWER, 0x0222, 30, 6, 0, {K, AGE, 0x0222, 30, 10, 0, 6, 7}},
    {"a lower bound below the upper bound leaves it",
     {{K, 5, 0x0111, -5, 40, 0, 4, 2}}, LOWER, 0x0222, 30, 6, 0, {K, AGE, 0x0222, 30, 40, 0, 6, 2}},
    {"a lower bound may replace the move with none",
     {{K, 5, 0x0111, -5, 40, 0, 4, 2}}, LOWER, 0, 0, 127, 0, {K, AGE, 0, 0, 40, 0, 127, 2}},
    {"an upper bound of equal depth overwrites it and lowers the lower bound",
     {{K, 5, 0x0111, 40, 60, 0, 5, 5}}, UPPER, 0, 20, 5, 0, {K, AGE, 0x0111, 20, 20, 0, 5, 5}},
    {"an upper bound below a deeper lower bound leaves it",
     {{K, 5, 0x0111, 40, 60, 0, 6, 5}}, UPPER, 0, 20, 5, 0, {K, AGE, 0x0111, 40, 20, 0, 6, 5}},
    {"a shallower upper bound refreshes the age only",
     {{K, 5, 0x0111, 40, 60, 0, 6, 7}}, UPPER, 0, 20, 5, 0, {K, AGE, 0x0111, 40, 60, 0, 6, 7}},
    {"a found entry is updated wherever it lies in the bucket",
     {{O, 0, 0, 0, 0, 0, 0, 0}, {O, 0, 0, 0, 0, 0, 0, 0}, {K, 50, 0, 0, -3, 0, 0, 4}}, LOWER, 0x0333, 8, 4, 2,
     {K, AGE, 0x0333, 8, 8, 0, 4, 4}},
    {"equal age * 8 + depth everywhere: the first entry goes",
     {{O, 7, 0, 0, 0, 0, 3, 0}, {O, 7, 0, 0, 0, 0, 0, 3}, {O, 6, 0, 0, 0, 0, 11, 0}, {O, 7, 0, 0, 0, 0, 2, 3}},
     LOWER, 0x0444, 1, 1, 0, {K, AGE, 0x0444, 1, 0, 0, 1, 0}},
    {"an older but deeper entry survives a current shallow one",
     {{O, AGE - 1, 0, 0, 0, 0, 20, 0}, {O, AGE, 0, 0, 0, 0, 0, 11}, {O, AGE, 0, 0, 0, 0, 12, 12}, {O, AGE, 0, 0, 0, 0, 13, 0}},
     UPPER, 0, -9, 2, 1, {K, AGE, 0, 0, -9, 0, 0, 2}},
    {"the deeper of the two bounds counts",
     {{O, 3, 0, 0, 0, 0, 1, 9}, {O, 3, 0, 0, 0, 0, 8, 2}, {O, 3, 0, 0, 0, 0, 9, 1}, {O, 3, 0, 0, 0, 0, 9, 0}},
     LOWER, 0x0555, 2, 2, 1, {K, AGE, 0x0555, 2, 0, 0, 2, 0}},
    {"the oldest goes before a shallower current one",
     {{O, AGE, 0, 0, 0, 0, 1, 0}, {O, AGE, 0, 0, 0, 0, 1, 0}, {O, AGE, 0, 0, 0, 0, 1, 0}, {O, 1, 0, 0, 0, 0, 127, 127}},
     LOWER, 0x0555, 2, 2, 3, {K, AGE, 0x0555, 2, 0, 0, 2, 0}},
};

TEST_F(HashStores, StoresAndReplacementFollowTheirRules) {
    for (const StoreCase& c : store_cases) {
        SCOPED_TRACE(c.why);
        // All four entries are rewritten for each row, because SetUp runs once for the whole table
        // and the previous row's result is still there.
        for (int i = 0; i < 4; i++) bucket()[i] = c.before[i];
        if (c.kind == LOWER) hash_store_lower(c.move, c.value, c.depth);
        else hash_store_upper(c.value, c.depth);
        for (int i = 0; i < 4; i++) {
            // The three entries not written must keep every byte, their age included.
            const HashEntry& expected = i == c.written ? c.after : c.before[i];
            EXPECT_TRUE(same_entry(bucket()[i], expected))
                << "entry " << i << ": " << text(bucket()[i]) << ", expected " << text(expected);
        }
    }
}

struct PvStoreCase {
    const char* why;
    PvHashEntry before[4];
    // In the argument order of pv_hash_store, which differs from the entry: there the singular
    // bound stands before the depth.
    int32_t move, value, depth, singular_bound, singular_depth;
    int written;
    PvHashEntry after;
};

// Entries read key, age, move, value, singular bound, depth, singular depth. A singular depth of 0
// means the store brings no singular result, so a found entry keeps its -60 at depth 8 and the 99
// is dropped. A real result replaces the old one even at a smaller singular depth, 4 over 8, but
// only if the store's own depth is not below the entry's. In the last row the scores are 812, 811,
// 811 and 830, so entry 1 goes.
const PvStoreCase pv_store_cases[] = {
    {"a new entry takes all five values", {}, 0x1234, 33, 12, -40, 6, 0, {K, AGE, 0x1234, 33, -40, 12, 6, {}}},
    {"a new entry takes the singular values even without a singular test",
     {{O, 3, 0, 0, 77, 1, 1, {}}, {O, 3, 0, 0, 0, 5, 0, {}}, {O, 3, 0, 0, 0, 5, 0, {}}, {O, 3, 0, 0, 0, 5, 0, {}}},
     0x0777, -8, 4, 15, 0, 0, {K, AGE, 0x0777, -8, 15, 4, 0, {}}},
    {"a found entry keeps its singular result when the store has none",
     {{K, 9, 0x0111, 20, -60, 10, 8, {}}}, 0x0222, 25, 10, 99, 0, 0, {K, AGE, 0x0222, 25, -60, 10, 8, {}}},
    {"a found entry takes a new singular result",
     {{K, 9, 0x0111, 20, -60, 10, 8, {}}}, 0x0222, 25, 12, 99, 4, 0, {K, AGE, 0x0222, 25, 99, 12, 4, {}}},
    {"a shallower store refreshes the age only",
     {{K, 9, 0x0111, 20, -60, 10, 8, {}}}, 0x0222, 25, 9, 99, 4, 0, {K, AGE, 0x0111, 20, -60, 10, 8, {}}},
    {"a stalemate: value 0 at depth 127 without a move",
     {{K, 9, 0x0111, 20, -60, 10, 8, {}}}, 0, 0, 127, 0, 0, 0, {K, AGE, 0, 0, -60, 127, 8, {}}},
    {"the smallest age * 8 + depth goes, the first on ties",
     {{O, AGE - 1, 0, 0, 0, 20, 0, {}}, {O, AGE, 0, 0, 0, 11, 0, {}}, {O, AGE, 0, 0, 0, 11, 0, {}}, {O, AGE, 0, 0, 0, 30, 0, {}}},
     0x0555, 1, 2, 0, 0, 1, {K, AGE, 0x0555, 1, 0, 2, 0, {}}},
};

TEST_F(HashStores, PvStoresAndReplacementFollowTheirRules) {
    for (const PvStoreCase& c : pv_store_cases) {
        SCOPED_TRACE(c.why);
        for (int i = 0; i < 4; i++) pv_bucket()[i] = c.before[i];
        // Like the main stores, files under cur_state->key, which stays the same for all rows.
        pv_hash_store(c.move, c.value, c.depth, c.singular_bound, c.singular_depth);
        for (int i = 0; i < 4; i++) {
            const PvHashEntry& expected = i == c.written ? c.after : c.before[i];
            EXPECT_TRUE(same_entry(pv_bucket()[i], expected))
                << "entry " << i << ": " << text(pv_bucket()[i]) << ", expected " << text(expected);
        }
    }
}

// The stores of one table leave the other alone.
TEST_F(HashStores, EachTableHasItsOwnEntries) {
    hash_store_lower(0x0101, 5, 5);
    EXPECT_EQ(pv_hash_probe(cur_state->key), nullptr);
    // The key selects entry 3108 in both tables and has the same low half, so a store into the
    // wrong table would show up below as move 0x0202.
    pv_hash_store(0x0202, 6, 6, 0, 0);
    const HashEntry* e = hash_probe(cur_state->key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, 0x0101);
    EXPECT_EQ(e->lower_bound, 5);
}

// The age stamp: every set-up and every search step it by one; past 0x8000
// it wraps to 2 and every entry of both tables becomes age 1.
class HashAge : public ::testing::Test {
protected:
    // These tests look at whole tables and at exact ages, so they start from empty tables and age
    // 1 instead of one cleared bucket.
    void SetUp() override { clear_hash_tables(); }
    void TearDown() override {
        clear_hash_tables();
        // store_at leaves cur_state->key at a made-up value, so a real position is set up again
        // for whatever runs next.
        setup_or_fail(start_fen);
    }
    // Stores a bound for a position of its own in the given bucket.
    void store_at(uint32_t first_entry, uint32_t low, int32_t depth) {
        cur_state->key = key_in_bucket(first_entry, low);
        // Both stores read the key set just above, so it has to come first. The depth matters
        // later as part of the replacement score.
        hash_store_upper(0, depth);
        pv_hash_store(0, 0, depth, 0, 0);
    }
    // Returns 0 for an entry that is not found, which cannot be mistaken for a stamp because ages
    // run from 1 to 0x8000. The low half should not be 0, as that would match an empty entry.
    uint16_t age_at(uint32_t first_entry, uint32_t low) {
        const HashEntry* e = hash_probe(key_in_bucket(first_entry, low));
        return e ? e->age : 0;
    }
    uint16_t pv_age_at(uint32_t first_entry, uint32_t low) {
        const PvHashEntry* e = pv_hash_probe(key_in_bucket(first_entry, low));
        return e ? e->age : 0;
    }
};

TEST_F(HashAge, NewGameAndSetUp) {
    store_at(0, 1, 5);
    // The last bucket, so that clearing is checked at both ends of the table.
    store_at((uint32_t)hash_entry_count - 4, 2, 5);
    reset_for_new_game(1);
    // The same age as clearing to 1 and setting up once, the two steps shown separately below.
    EXPECT_EQ(hash_age, 2);
    EXPECT_EQ(hash_probe(key_in_bucket(0, 1)), nullptr);
    EXPECT_EQ(pv_hash_probe(key_in_bucket(0, 1)), nullptr);
    EXPECT_EQ(hash_probe(key_in_bucket((uint32_t)hash_entry_count - 4, 2)), nullptr);
    clear_hash_tables();
    EXPECT_EQ(hash_age, 1);
    setup_or_fail(start_fen);
    EXPECT_EQ(hash_age, 2);
    setup_or_fail(start_fen);
    EXPECT_EQ(hash_age, 3);
    // A rejected position returns 0 and does not step the age.
    EXPECT_EQ(setup_from_fen("not a position"), 0);
    EXPECT_EQ(hash_age, 3);
}

TEST_F(HashAge, SetUpWrapsPast0x8000AndAgesEveryEntry) {
    const uint32_t last = (uint32_t)hash_entry_count - 4;
    // The tables have their own sizes, so each needs its own last bucket. The different low halves
    // 1, 2 and 3 keep the stored entries apart even where two of these numbers select the same
    // bucket.
    const uint32_t pv_last = (uint32_t)PV_HASH_ENTRIES - 4;
    // One step below the limit: the first set-up reaches 0x8000 without wrapping, and the second
    // one wraps.
    hash_age = 0x7FFF;
    setup_or_fail(start_fen);
    EXPECT_EQ(hash_age, 0x8000);
    store_at(0, 1, 5);
    store_at(last, 2, 5);
    store_at(pv_last, 3, 5);
    setup_or_fail(start_fen);
    // The new age is 2 and not 1, so that entries stored from now on are still newer than the old
    // ones, all restamped to 1.
    EXPECT_EQ(hash_age, 2);
    // Finding the entry at all also shows that the restamping keeps the keys.
    EXPECT_EQ(age_at(0, 1), 1);
    EXPECT_EQ(age_at(last, 2), 1);
    EXPECT_EQ(pv_age_at(0, 1), 1);
    EXPECT_EQ(pv_age_at(pv_last, 3), 1);
    // Untouched entries too: the whole table is restamped.
    EXPECT_EQ(hash_table[8].age, 1);
    EXPECT_EQ(pv_hash_table[PV_HASH_ENTRIES - 1].age, 1);
}

// The search's own step: however many searches run without a set-up, an
// entry stored later never looks older than one stored earlier.
TEST_F(HashAge, SearchStepsWrapLikeTheSetUp) {
    hash_age = 0x7FF0;
    store_at(0, 1, 5);
    uint16_t previous = hash_age;
    // 65552 steps, more than a 16-bit counter can take without overflowing. From 0x7FF0 the first
    // wrap comes at step 17 and another every 32767 steps, so there are three wraps and the age
    // ends at 3.
    for (int search = 0; search < 0x10010; search++) {
        advance_hash_age();
        ASSERT_GE(hash_age, 1);
        ASSERT_LE(hash_age, 0x8000);
        // The sum is computed as int, so it cannot itself wrap at 16 bits. Stepping by one and
        // wrapping to 2 are the only changes allowed.
        ASSERT_TRUE(hash_age == previous + 1 || (previous == 0x8000 && hash_age == 2)) << previous << " " << hash_age;
        previous = hash_age;
    }
    // Stamped 3, against the 1 that the wraps left on the entry stored before the loop. It goes
    // into another bucket, so it does not disturb the replacement check below.
    store_at(4, 2, 5);
    EXPECT_GT(age_at(4, 2), age_at(0, 1));
    EXPECT_GT(pv_age_at(4, 2), pv_age_at(0, 1));
    // A current entry is kept against the old one when their depths are equal.
    for (uint32_t low = 4; low < 7; low++) store_at(0, low, 5);
    cur_state->key = key_in_bucket(0, 9);
    // The bucket is now full: 13 for the old entry against 3 * 8 + 5 = 29 for the three new ones,
    // so the old one is replaced.
    hash_store_upper(0, 5);
    EXPECT_EQ(hash_probe(key_in_bucket(0, 1)), nullptr);
}

}  // namespace
