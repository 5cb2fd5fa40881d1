-- A script folder new in this version: a script bundle of its own.
ShopPanel = {}
