#pragma once

void show_menu_bar(int add_right, int edit_right, int delete_right, int expert);
