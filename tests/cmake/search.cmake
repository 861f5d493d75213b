# The search: the bulk search tool and the comparison of the builds.
vesk_add_tool(vesk-search tools/vesk_search.cpp)
