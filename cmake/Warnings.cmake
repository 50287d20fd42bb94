# Warnings are on for all of our own code and are fixed, not silenced.
add_compile_options(-Wall -Wextra)
