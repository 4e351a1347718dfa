/*
 * Builds a complete XTypes struct type object for each Talvora message from that message's member
 * list and registers it with the participant factory's registry. For each member, the type
 * identifier comes from a primitive the registry already holds, or from an unbounded string
 * identifier that is built the first time it is needed. If any member cannot be resolved, the
 * struct is not registered, and the error is logged. Structs are marked appendable, which matches
 * the XCDR2 delimited encoding used by the type supports.
 */
#include "dds/talvora_type_objects.hpp"

#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/log/Log.hpp>
#include <fastdds/dds/xtypes/type_representation/ITypeObjectRegistry.hpp>
#include <fastdds/dds/xtypes/type_representation/TypeObjectUtils.hpp>

#include "dds/talvora_messages.hpp"

namespace Talvora {
namespace {

using namespace eprosima::fastdds::dds::xtypes;
using eprosima::fastdds::dds::DomainParticipantFactory;
using eprosima::fastdds::dds::RETCODE_BAD_PARAMETER;
using eprosima::fastdds::dds::RETCODE_OK;

// A single registry entry that all string members share.
constexpr const char* unbounded_string_name = "anonymous_string_unbounded";

ITypeObjectRegistry& registry()
{
    // This is the process-wide registry, the same one the participants consult.
    return DomainParticipantFactory::get_instance()->type_object_registry();
}

// Maps the five member value types used here to the names under which the registry keeps its
// primitives.
template <typename Value>
constexpr const char* primitive_name()
{
    if constexpr (std::is_same_v<Value, bool>) return "_bool";
    if constexpr (std::is_same_v<Value, std::int32_t>) return "_int32_t";
    if constexpr (std::is_same_v<Value, std::uint32_t>) return "_uint32_t";
    if constexpr (std::is_same_v<Value, std::uint64_t>) return "_uint64_t";
    if constexpr (std::is_same_v<Value, float>) return "_float";
}

// The registry's identifiers of a member's type; false (logged) when it has none.
template <typename Value>
bool member_type_ids(const char* member_name, TypeIdentifierPair& ids)
{
    // A string identifier is looked up first and only built and registered when it is absent. A
    // bound of 0 means unbounded.
    if constexpr (std::is_same_v<Value, std::string>) {
        if (registry().get_type_identifiers(unbounded_string_name, ids) != RETCODE_OK &&
            TypeObjectUtils::build_and_register_s_string_type_identifier(
                TypeObjectUtils::build_string_s_type_defn(0), unbounded_string_name, ids) ==
                RETCODE_BAD_PARAMETER) {
            EPROSIMA_LOG_ERROR(XTYPES_TYPE_REPRESENTATION,
                               unbounded_string_name << " already registered in TypeObjectRegistry "
                                                        "for a different type.");
        }
        return true;
    } else {
        // Primitives are looked up and never built here.
        if (registry().get_type_identifiers(primitive_name<Value>(), ids) != RETCODE_OK) {
            EPROSIMA_LOG_ERROR(XTYPES_TYPE_REPRESENTATION,
                               member_name << " Structure member TypeIdentifier unknown to "
                                              "TypeObjectRegistry.");
            return false;
        }
        return true;
    }
}

}  // namespace

template <typename Struct>
void register_type_object(const std::string& type_name, TypeIdentifierPair& type_ids)
{
    // A type that is already registered only has its identifiers copied into type_ids, so repeated
    // calls do no further work.
    if (registry().get_type_identifiers(type_name, type_ids) == RETCODE_OK) {
        return;
    }
    // The empty optionals mean no annotations of any kind.
    const eprosima::fastcdr::optional<AppliedBuiltinTypeAnnotations> no_type_annotations;
    const eprosima::fastcdr::optional<AppliedBuiltinMemberAnnotations> no_member_annotations;
    const eprosima::fastcdr::optional<AppliedAnnotationSeq> no_custom_annotations;
    // The try-construct action is DISCARD, and the optional, must-understand, key and external
    // flags are all false.
    const StructMemberFlag member_flags = TypeObjectUtils::build_struct_member_flag(
        TryConstructFailAction::DISCARD, false, false, false, false);

    CompleteStructMemberSeq members;
    // After the first failed member, the remaining members are skipped and no struct is
    // registered.
    bool complete = true;
    // The member's position becomes its MemberId. For example, the third member gets id 2.
    for_each_member<Struct>([&](const auto& member, std::size_t id) {
        using Value = typename std::decay_t<decltype(member)>::value_type;
        TypeIdentifierPair member_ids;
        if (!complete || !member_type_ids<Value>(member.name, member_ids)) {
            complete = false;
            return;
        }
        // Despite its name, the flag is set when a complete identifier was found.
        bool found = false;
        // Picks the complete identifier out of the pair. For primitives, the pair's two
        // identifiers are the same.
        const TypeIdentifier& member_type =
            TypeObjectUtils::retrieve_complete_type_identifier(member_ids, found);
        if (!found) {
            EPROSIMA_LOG_ERROR(
                XTYPES_TYPE_REPRESENTATION,
                "Structure " << member.name << " member TypeIdentifier inconsistent.");
            complete = false;
            return;
        }
        TypeObjectUtils::add_complete_struct_member(
            members, TypeObjectUtils::build_complete_struct_member(
                         TypeObjectUtils::build_common_struct_member(static_cast<MemberId>(id),
                                                                     member_flags, member_type),
                         TypeObjectUtils::build_complete_member_detail(
                             member.name, no_member_annotations, no_custom_annotations)));
    });
    if (!complete) {
        return;
    }
    // An empty TypeIdentifier as the base means the struct has no base type.
    const CompleteStructHeader header = TypeObjectUtils::build_complete_struct_header(
        TypeIdentifier(), TypeObjectUtils::build_complete_type_detail(
                              no_type_annotations, no_custom_annotations, type_name));
    // APPENDABLE matches the DELIMIT_CDR2 encoding that the type supports write for XCDR2.
    const CompleteStructType struct_type = TypeObjectUtils::build_complete_struct_type(
        TypeObjectUtils::build_struct_type_flag(ExtensibilityKind::APPENDABLE, false, false),
        header, members);
    // BAD_PARAMETER means the name is already registered for a different type. That is only
    // logged.
    if (TypeObjectUtils::build_and_register_struct_type_object(struct_type, type_name, type_ids) ==
        RETCODE_BAD_PARAMETER) {
        EPROSIMA_LOG_ERROR(XTYPES_TYPE_REPRESENTATION,
                           type_name << " already registered in TypeObjectRegistry for a different "
                                        "type.");
    }
}

// The type supports call these instantiations, one for each message.
#define TALVORA_INSTANTIATE_TYPE_OBJECT(Struct) \
    template void register_type_object<Struct>(const std::string&, TypeIdentifierPair&);
TALVORA_MESSAGES(TALVORA_INSTANTIATE_TYPE_OBJECT)
#undef TALVORA_INSTANTIATE_TYPE_OBJECT

}  // namespace Talvora
