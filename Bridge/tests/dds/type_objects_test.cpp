/*
 * Checks the XTypes type objects that the generated pub-sub types register in Fast DDS's type
 * object registry. complete_type_object takes the complete identifier from a type's identifier
 * pair and fetches its object from the participant factory's registry. members_of flattens a
 * struct's members into an "id name kind;" string that the tests compare or search. Each test
 * registers its type first, since the lookup reads what registration stored.
 */
#include <gtest/gtest.h>

#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/xtypes/type_representation/ITypeObjectRegistry.hpp>
#include <fastdds/dds/xtypes/type_representation/TypeObjectUtils.hpp>

#include "dds/talvora_pub_sub_types.hpp"

namespace {

using namespace eprosima::fastdds::dds::xtypes;

// Uses EXPECT rather than ASSERT because it returns a value; a failed lookup records the failure
// and returns a default TypeObject.
TypeObject complete_type_object(const TypeIdentifierPair& ids)
{
    bool found = false;
    const TypeIdentifier& id = TypeObjectUtils::retrieve_complete_type_identifier(ids, found);
    EXPECT_TRUE(found);
    TypeObject object;
    EXPECT_EQ(eprosima::fastdds::dds::DomainParticipantFactory::get_instance()
                  ->type_object_registry()
                  .get_type_object(id, object),
              eprosima::fastdds::dds::RETCODE_OK);
    return object;
}

// "id name kind" per member, kind being the XTypes type kind of the member's type.
std::string members_of(const CompleteStructType& type)
{
    std::string text;
    for (const auto& member : type.member_seq()) {
        text += std::to_string(member.common().member_id()) + " " +
                member.detail().name().to_string() + " " +
                std::to_string(member.common().member_type_id()._d()) + ";";
    }
    return text;
}

TEST(TypeObjects, DescribeTheMessageAsAnAppendableStruct)
{
    Talvora::SystemStateResponsePubSubType type;
    type.register_type_object_representation();
    const TypeObject object = complete_type_object(type.type_identifiers());
    // Both discriminators are asserted before struct_type is read, so an unexpected union branch
    // stops the test there.
    ASSERT_EQ(object._d(), EK_COMPLETE);
    ASSERT_EQ(object.complete()._d(), TK_STRUCTURE);
    const CompleteStructType& structure = object.complete().struct_type();
    EXPECT_EQ(structure.header().detail().type_name().to_string(), "Talvora::SystemStateResponse");
    EXPECT_TRUE(structure.struct_flags() & IS_APPENDABLE);
    EXPECT_FALSE(structure.struct_flags() & (IS_FINAL | IS_MUTABLE | IS_NESTED | IS_AUTOID_HASH));
    // String members carry the identifier discriminator TI_STRING8_SMALL rather than a type kind,
    // so both string members show it.
    const auto string = std::to_string(TI_STRING8_SMALL);
    // Member ids run 0 to 3 in declaration order.
    EXPECT_EQ(members_of(structure), "0 source " + string + ";1 timestamp " +
                                         std::to_string(TK_UINT64) + ";2 state " +
                                         std::to_string(TK_INT32) + ";3 status " + string + ";");
    for (const auto& member : structure.member_seq()) {
        EXPECT_EQ(member.common().member_flags() &
                      (IS_KEY | IS_OPTIONAL | IS_MUST_UNDERSTAND | IS_EXTERNAL),
                  0);
    }
}

TEST(TypeObjects, CoverEveryPrimitiveKind)
{
    Talvora::IMUStateResponsePubSubType imu;
    imu.register_type_object_representation();
    const std::string imu_members =
        members_of(complete_type_object(imu.type_identifiers()).complete().struct_type());
    // Only chosen members are searched for, giving ids as high as 23 and the unsigned, float and
    // boolean kinds.
    EXPECT_NE(imu_members.find("6 system_time_ms " + std::to_string(TK_UINT32) + ";"),
              std::string::npos);
    EXPECT_NE(imu_members.find("23 quaternion_w " + std::to_string(TK_FLOAT32) + ";"),
              std::string::npos);
    Talvora::PVCStateRequestPubSubType pvc;
    pvc.register_type_object_representation();
    EXPECT_NE(members_of(complete_type_object(pvc.type_identifiers()).complete().struct_type())
                  .find("3 current " + std::to_string(TK_BOOLEAN) + ";"),
              std::string::npos);
}

TEST(TypeObjects, RegisteringAgainGivesTheSameIdentifiers)
{
    Talvora::PIDIMMSetRequestPubSubType first;
    first.register_type_object_representation();
    first.register_type_object_representation();
    Talvora::PIDIMMSetRequestPubSubType second;
    second.register_type_object_representation();
    // Guards against the equality below holding only because both pairs are empty.
    EXPECT_NE(first.type_identifiers().type_identifier1()._d(), TK_NONE);
    EXPECT_EQ(first.type_identifiers(), second.type_identifiers());
}

}  // namespace
