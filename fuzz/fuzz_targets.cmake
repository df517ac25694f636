# The fuzz targets' bodies as one library and their seed inputs as another, shared by the
# libFuzzer programs (fuzz/) and the replay test (tests/fuzz_regressions/). Included from
# both; defined once.
if(NOT TARGET vt_fuzz_targets)
    add_library(vt_fuzz_targets STATIC
        ${CMAKE_CURRENT_LIST_DIR}/amf_value_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/byte_reader_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/enhanced_tag_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/checked_packet_sink.cpp
        ${CMAKE_CURRENT_LIST_DIR}/flv_demuxer_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/flv_graph_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/flv_plan.cpp
        ${CMAKE_CURRENT_LIST_DIR}/hevc_parameter_sets_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ini_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/mpeg_audio_header_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/nal_units_target.cpp
        ${CMAKE_CURRENT_LIST_DIR}/registry_text_target.cpp
    )
    target_link_libraries(vt_fuzz_targets PUBLIC vt_flv vt_amf vt_hevc vt_nal vt_reader vt_test_support)

    # The seed inputs, made with the fixture writers.
    add_library(vt_fuzz_seeds STATIC
        ${CMAKE_CURRENT_LIST_DIR}/recording_seeds.cpp
        ${CMAKE_CURRENT_LIST_DIR}/seed_inputs.cpp
        ${PROJECT_SOURCE_DIR}/tests/flv/flv_files.cpp
    )
    target_link_libraries(vt_fuzz_seeds PUBLIC vt_test_support)
endif()
