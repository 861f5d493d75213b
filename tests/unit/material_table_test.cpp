#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/position.h"
#include "control/process.h"
#include "control/startup.h"
#include "eval/material.h"
#include "support/engine_env.h"

namespace {

// Piece counts of a signature, in the index's digit order.
struct Counts {
    int wq, bq, wr, br, wl, bl, wd, bd, wn, bn, wp, bp;

    int index() const {
        const int32_t* w = material_index_weight;
        return wq * w[WHITE_QUEEN] + bq * w[BLACK_QUEEN] + wr * w[WHITE_ROOK] + br * w[BLACK_ROOK] +
               wl * w[WHITE_LIGHT_BISHOP] + bl * w[BLACK_LIGHT_BISHOP] + wd * w[WHITE_DARK_BISHOP] +
               bd * w[BLACK_DARK_BISHOP] + wn * w[WHITE_KNIGHT] + bn * w[BLACK_KNIGHT] + wp * w[WHITE_PAWN] +
               bp * w[BLACK_PAWN];
    }
    // The colour-mirrored position: colours exchanged, and every bishop
    // changes the colour of its squares.
    Counts mirrored() const { return {bq, wq, br, wr, bd, wd, bl, wl, bn, wn, bp, wp}; }
    Counts bishops_recoloured() const { return {wq, bq, wr, br, wd, bd, wl, bl, wn, bn, wp, bp}; }
};

struct EntryCase {
    const char* what;
    const char* fen;
    int index;
    MaterialEntry entry;
};

const EntryCase entry_cases[] = {
    {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0xC0000000},
    {"queen against bare king", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1, 0x860F0420},
    {"knight against bare king", "4k3/8/8/8/8/8/8/3NK3 w - - 0 1", 1296, 0x81000015},
    {"rook against rook", "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", 36, 0x06AA0000},
    {"rook and pawn against rook", "3rk3/8/8/8/8/8/4P3/3RK3 w - - 0 1", 11700, 0x06AB0052},
    {"pawn against bare king", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 11664, 0xC00D00FA},
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 944779, 0x20FF0000},
    {"two knights against pawn", "4k3/4p3/8/8/8/8/8/2NNK3 w - - 0 1", 107568, 0x82DA0068},
    {"rooks and opposite bishops, two pawns each", "3rkb2/pp6/8/8/8/8/PP6/3RKB2 w - - 0 1", 234045,
     0x08CC0000},
    // Bishops of both colours and bishop with knight can mate a bare king.
    {"two bishops against bare king", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 405, 0x820F0307},
    {"bishop and knight against bare king", "4k3/8/8/8/8/8/8/3NKB2 w - - 0 1", 1377, 0x820F02A1},
    // Both special flags; the side without pieces and fewer pawns pays 125.
    {"bishop and pawn against bare king", "4k3/8/8/8/8/8/4P3/4KB2 w - - 0 1", 11745, 0xC10D025B},
    // Opposite bishops: scale 5 with one pawn up, 7 with two.
    {"opposite bishops, one pawn up", "4kb2/8/8/8/8/8/4P3/4KB2 w - - 0 1", 12393, 0xC2050079},
    {"opposite bishops, two pawns up", "4kb2/8/8/8/8/8/3PP3/4KB2 w - - 0 1", 24057, 0xC20700F2},
    // A lone queen against a rook keeps its full scale.
    {"queen against rook", "3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", 28, 0x09AF01CD},
    {"queen and pawn against queen", "3qk3/8/8/8/8/8/4P3/3QK3 w - - 0 1", 11668, 0x0CAD0069},
    // The same seen from black: negated score, scales and flags exchanged.
    {"black queen against bare king", "3qk3/8/8/8/8/8/8/4K3 w - - 0 1", 3, 0x46F0FBE0},
    {"black pawn against bare king", "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", 104976, 0xC0D0FF06},
};

TEST(MaterialTable, EntriesOfKnownSignatures) {
    for (const EntryCase& c : entry_cases) {
        SCOPED_TRACE(c.what);
        setup_or_fail(c.fen);
        EXPECT_EQ(cur_state->material_index, c.index);
        EXPECT_EQ(material_table[c.index], c.entry) << std::hex << material_table[c.index];
    }
}

TEST(MaterialTable, AccessorsReadTheFields) {
    const MaterialEntry e = material_table[107568];  // two knights against pawn
    EXPECT_EQ(material_score(e), 104);
    EXPECT_EQ(material_white_scale(e), 10);
    EXPECT_EQ(material_black_scale(e), 13);
    EXPECT_EQ(material_phase(e), 2);
    EXPECT_EQ(material_white_special(e), 0);
    EXPECT_EQ(material_black_special(e), 1);
    EXPECT_EQ(material_score(material_table[3]), -1056);
}

// Calls f for the counts of every entry.
template <typename F> void for_each_signature(F f) {
    Counts c;
    for (c.wq = 0; c.wq <= 2; c.wq++)
    for (c.bq = 0; c.bq <= 2; c.bq++)
    for (c.wr = 0; c.wr <= 2; c.wr++)
    for (c.br = 0; c.br <= 2; c.br++)
    for (c.wl = 0; c.wl <= 1; c.wl++)
    for (c.bl = 0; c.bl <= 1; c.bl++)
    for (c.wd = 0; c.wd <= 1; c.wd++)
    for (c.bd = 0; c.bd <= 1; c.bd++)
    for (c.wn = 0; c.wn <= 2; c.wn++)
    for (c.bn = 0; c.bn <= 2; c.bn++)
    for (c.wp = 0; c.wp <= 8; c.wp++)
    for (c.bp = 0; c.bp <= 8; c.bp++) f(c);
}

TEST(MaterialTable, PhaseAndSpecialFlagsOfEveryEntry) {
    int visited = 0;
    for_each_signature([&](const Counts& c) {
        const MaterialEntry e = material_table[c.index()];
        visited++;
        ASSERT_NE(e, MATERIAL_NOT_COMPUTED) << c.index();
        const int sum = c.wl + c.wd + c.wn + c.bl + c.bd + c.bn + 3 * (c.wr + c.br) + 6 * (c.wq + c.bq);
        ASSERT_EQ(material_phase(e), sum < 32 ? sum : 32) << c.index();
        ASSERT_EQ(material_white_special(e), c.wq + c.wr + c.wn == 0 && c.wl + c.wd <= 1) << c.index();
        ASSERT_EQ(material_black_special(e), c.bq + c.br + c.bn == 0 && c.bl + c.bd <= 1) << c.index();
    });
    EXPECT_EQ(visited, MATERIAL_TABLE_ENTRIES);
}

// The colour-mirrored signature has the negated score and the scales and
// flags exchanged; which square colour the bishops stand on matters only as
// same or opposite.
TEST(MaterialTable, MirroredSignaturesMirrorTheEntry) {
    for_each_signature([](const Counts& c) {
        const MaterialEntry e = material_table[c.index()];
        const MaterialEntry m = material_table[c.mirrored().index()];
        ASSERT_EQ(material_score(m), -material_score(e)) << c.index();
        ASSERT_EQ(material_white_scale(m), material_black_scale(e)) << c.index();
        ASSERT_EQ(material_black_scale(m), material_white_scale(e)) << c.index();
        ASSERT_EQ(material_phase(m), material_phase(e)) << c.index();
        ASSERT_EQ(material_white_special(m), material_black_special(e)) << c.index();
        ASSERT_EQ(material_black_special(m), material_white_special(e)) << c.index();
        ASSERT_EQ(material_table[c.bishops_recoloured().index()], e) << c.index();
    });
}

// The fill computes only entries still marked, and gives the same table again.
TEST(MaterialTable, FillLeavesComputedEntriesAlone) {
    std::vector<MaterialEntry> table(MATERIAL_TABLE_ENTRIES, MATERIAL_NOT_COMPUTED);
    table[36] = 0x12345678;
    MaterialEntry* const shared = material_table;
    material_table = table.data();
    init_material_table();
    material_table = shared;
    EXPECT_EQ(table[36], 0x12345678u);
    table[36] = shared[36];
    EXPECT_EQ(memcmp(table.data(), shared, sizeof(MaterialEntry) * MATERIAL_TABLE_ENTRIES), 0);
}

// The parent keeps the table in its named memory object, at the descriptor
// that its children inherit, and a child process reads the computed entries.
TEST(MaterialMapping, ParentCreatesTheNamedObjectForItsChildren) {
    ASSERT_EQ(is_parent, 1);
    ASSERT_EQ(material_mapping.fd, SHARED_FD_BASE + SLOT_MATERIAL);
    EXPECT_EQ((void*)material_table, material_mapping.view);
    EXPECT_EQ(material_mapping.bytes, sizeof(MaterialEntry) * MATERIAL_TABLE_ENTRIES);

    char link_path[64], target[256];
    snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", material_mapping.fd);
    const ssize_t length = readlink(link_path, target, sizeof target - 1);
    ASSERT_GT(length, 0);
    target[length] = 0;
    const std::string expected = "/memfd:VESK_MATERIAL_" + std::to_string(getpid());
    EXPECT_EQ(std::string(target).rfind(expected, 0), 0u) << target;
    EXPECT_TRUE(target[expected.size()] == 0 || target[expected.size()] == ' ') << target;

    // Entry 1 (queen against bare king) as a child process sees it.
    const std::string command =
        "od -An -tx4 -j4 -N4 /proc/self/fd/" + std::to_string(material_mapping.fd) + " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    char line[128] = {0};
    const char* read = fgets(line, sizeof line, child);
    pclose(child);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(split_words(line), std::vector<std::string>{"860f0420"});
}

}  // namespace
