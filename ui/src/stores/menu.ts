// Which choice menu is open, and the screen point where it was opened.
import { create } from "zustand";
import type { MenuType } from "../catalogs/options";

export interface OpenMenu {
  type: MenuType;
  x: number;
  y: number;
}

export interface MenuState {
  open: OpenMenu | null;
  openMenu: (type: MenuType, x: number, y: number) => void;
  close: () => void;
}

export function createMenuStore() {
  return create<MenuState>()((set) => ({
    open: null,
    openMenu: (type, x, y) => set({ open: { type, x, y } }),
    close: () => set({ open: null }),
  }));
}

export const useMenu = createMenuStore();
